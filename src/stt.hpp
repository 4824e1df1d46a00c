#pragma once

namespace stt {

// The local recognition engine: loaded model and cancel flag arrive with the engine.
struct SttState {};

}  // namespace stt
