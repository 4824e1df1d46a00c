#pragma once

// Turns a recorded WAV file into what the local recogniser expects: 16 kHz mono floats.
// load_wav_16k_mono reads, down-mixes, filters and resamples block by block, so preparing a
// long recording takes the result's memory and little more; the other functions do one step
// on a whole signal and give exactly what the blocks give.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "app/result.hpp"

namespace stt {

inline constexpr std::uint32_t kTargetRate = 16000;

// Rates a recording can plausibly have. A header outside them is broken: at 1 Hz, upsampling
// alone would make 16 000 samples of every one.
inline constexpr std::uint32_t kLowestRate = 1000;
inline constexpr std::uint32_t kHighestRate = 384000;
// Longest recording prepared for the recogniser: 4 hours are 230 million samples at 16 kHz
// (0.9 GB). A longer one is refused before anything is allocated for it.
inline constexpr std::uint32_t kLongestAudioHours = 4;

struct WavAudio {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;  // interleaved, scaled to about -1..1
};

// Reads PCM (8/16/24/32 bit) and 32-bit float, plain or extensible. A data chunk whose
// length was never filled in (0, 0xFFFFFFFF or past the end) is read up to the end of
// the file, so a recording that was cut off still counts. A rate outside kLowestRate to
// kHighestRate, or more than kLongestAudioHours of sound, is refused as unreadable.
app::Result<WavAudio> read_wav(const std::filesystem::path& file);

// Mean of the channels per frame; a trailing incomplete frame averages what it has.
std::vector<float> downmix(std::vector<float> interleaved, std::uint16_t channels);

// 65-tap Hann-windowed low-pass at 7.2 kHz for a signal at the given rate; same length out.
std::vector<float> low_pass(std::span<const float> samples, std::uint32_t rate);

// Linear interpolation from the given rate to 16 kHz, without filtering.
std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t rate);

// Low-pass when coming down from a higher rate, then linear resampling; 16 kHz passes as is.
std::vector<float> resample_to_16k(std::vector<float> mono, std::uint32_t rate);

// What one block of the file holds while it is prepared: 256 KiB of samples.
inline constexpr std::size_t kBlockSamples = 64 * 1024;

// read_wav, downmix, resample_to_16k, a block of about `block_samples` samples (whole frames,
// at least one) at a time; the result does not depend on the block's size. From the 16 kHz
// sample `from` on, it is the whole result's tail, and only that part of the file is read.
app::Result<std::vector<float>> load_wav_16k_mono(const std::filesystem::path& file,
                                                  std::size_t block_samples = kBlockSamples, std::uint64_t from = 0);

// Cuts a silent tail off 16 kHz audio, keeping 0.2 s after the last loud 20 ms window.
// Returns how many samples were removed.
std::size_t trim_trailing_silence(std::vector<float>& samples);

}  // namespace stt
