// Four allpasses in series on a 1024-float ring: smears the breath.
#pragma once

namespace fent::elements {

class ElementsDiffuser {
 public:
  static constexpr int kSize = 1024;

  void Init(float* ring);
  void Process(float* in_out, int size);

 private:
  float* ring_ = nullptr;
  int write_ = 0;
};

}  // namespace fent::elements
