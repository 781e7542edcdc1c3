// The program's handle on the audio input: one process-wide capture device,
// opened when the sampler records from the input and closed when it stops,
// whose callback hands the incoming frames to a sink (the engine's sample
// recorder); and a cached list of the capture devices' names for the SYS
// page.
//
// Threads: Open, Close, List and Names run on the main thread. The sink runs
// on SDL's capture thread; it gets the device's channel count, which is set
// before the device is un-paused and not changed while it runs. Closing
// stops the callbacks before it returns.
#pragma once

#include <string>
#include <vector>

namespace fent {

// Called on the capture thread with interleaved float frames.
using CaptureSink = void (*)(void* user, const float* frames, int frame_count, int channels);

// Opens the default input (48 kHz, 32-bit float, 2 channels, 512-frame
// buffers; only the channel count may differ), closing an open one first.
// False with error "NONE FOUND" when there is no input, "CAN'T OPEN" when it
// cannot be opened.
bool OpenCaptureDevice(CaptureSink sink, void* user, std::string& error);
void CloseCaptureDevice();

// Makes the name list again ("INPUT" for a device SDL gives no name).
void ListCaptureDevices();
// The name list, made first if it never was.
std::vector<std::string> CaptureDeviceNames();

}  // namespace fent
