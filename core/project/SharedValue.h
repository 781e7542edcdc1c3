// Whole-value access to plain fields of records that two threads touch
// without a lock (the ProjectState, the Settings). The interface thread and
// the audio thread each read and write single values; a value must never be
// seen half written, but no ordering across values is needed, so every access
// is a relaxed atomic load or store of the field's own width through
// std::atomic_ref.
#pragma once

#include <atomic>
#include <type_traits>

namespace fent {

template <typename T>
inline T SharedLoad(const T& field) {
  static_assert(std::is_trivially_copyable_v<T> && std::atomic_ref<T>::is_always_lock_free);
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T, typename V>
inline void SharedStore(T& field, V value) {
  static_assert(std::is_trivially_copyable_v<T> && std::atomic_ref<T>::is_always_lock_free);
  std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

}  // namespace fent
