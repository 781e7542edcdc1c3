// The pieces the audio engine drives that arrive with features of their own:
// the effects rack, the mix recorder, the sample recorder, the marbles page
// and the image scanner (all in), and the plug-in loader. A piece not yet in
// the tree is compiled in as soon as its header appears at the path below;
// until then the engine runs without it (no modulation plug-in). Every call site
// is marked HOOK(<piece>) in the engine's sources; when a piece lands with a
// different signature, its call site is the one line to adjust.
//
// A header that appears later does not by itself rebuild objects compiled
// without it (their dependency lists never named it), and the engine's layout
// depends on these tests: when a piece lands, replace its test here by a
// plain include so that every build directory recompiles the engine.
#pragma once

#include "core/fx/FxRack.h"
#define FENT_ENGINE_HAS_FX_RACK 1

#include "core/MarblesModulator.h"
#define FENT_ENGINE_HAS_MARBLES 1

#include "core/ImageScan.h"
#define FENT_ENGINE_HAS_IMAGE_SCAN 1

#include "core/io/MixRecorder.h"
#define FENT_ENGINE_HAS_MIX_RECORDER 1

#include "core/io/SampleRecorder.h"
#define FENT_ENGINE_HAS_SAMPLE_RECORDER 1

#if __has_include("core/io/PluginLoader.h")
#include "core/io/PluginLoader.h"
#define FENT_ENGINE_HAS_PLUGIN_LOADER 1
#else
#define FENT_ENGINE_HAS_PLUGIN_LOADER 0
#endif
