// The streaming loop: one wave holds the current chunk; each command runs on it in turn through
// HostRunCommand, and its outputs are taken and killed before the next, so memory stays bounded.
#include "cli/run/flow_stream.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cli/cli_errors.h"
#include "cli/run/exit_codes.h"
#include "cli/run/module_setup.h"
#include "cli/run/progress_bar.h"
#include "host/host_operations.h"
#include "host/host_waves.h"
#include "host/stand_in_host.h"
#include "numconv/numeric_types.h"

namespace {

// The wave that holds the current chunk, under the name the current command gives it.
struct StackWave {
    // Stays null until the first chunk is loaded; LoadChunk and RenameStackWave kill the old
    // handle before they store a replacement, so at most one stack wave is alive between their
    // calls.
    WaveHandle wave = nullptr;
    std::string name;
    // The wave's third size. LoadChunk reuses the wave only when the next chunk has this many
    // frames.
    int64_t frames = 0;
};

// Turns a failed HostMakeWave into an exit status. A rejected name is a fault in the user's
// command (EXITCODE_COMMAND). Any other code, out of memory included, gives EXITCODE_INTERNAL,
// with the host's number when no text fits.
int32_t WaveFailure(int32_t code, const std::string& name, std::string* message)
{
    if (code == HOST_ERR_BAD_NAME) {
        *message = "\"" + name + "\" cannot name a wave (1 to 255 characters)";
        return EXITCODE_COMMAND;
    }
    *message = "cannot make the wave " + name + " for the stack" +
               (code == HOST_ERR_MEMORY_FULL ? std::string(": out of memory")
                                             : " (host error " + std::to_string(code) + ")");
    return EXITCODE_INTERNAL;
}

// Give the wave the stack's calibration: pixel steps and unit, and the frame timing from the chunk's start.
void DescribeStackWave(const StackInfo& info, int64_t firstFrame, WaveHandle wave)
{
    const StackCalibration& c = info.calibration;
    // Axes 0 and 1 take the pixel steps. Axis 2 takes a time scale only when the calibration knows
    // a frame interval.
    HostSetWaveScaling(wave, 0, c.stepX, c.offsetX);
    HostSetWaveScaling(wave, 1, c.stepY, c.offsetY);
    HostSetWaveUnits(wave, 0, c.unit);
    HostSetWaveUnits(wave, 1, c.unit);
    if (c.frameInterval > 0.0) {
        // The offset places the chunk in the whole stack's time. For example, with a 0.5 s
        // interval, a chunk starting at frame 31 has its layer 0 at 15.5 s.
        HostSetWaveScaling(wave, 2, c.frameInterval, c.frameInterval * static_cast<double>(firstFrame));
        HostSetWaveUnits(wave, 2, c.timeUnit);
    }
}

// Make (or resize) the stack wave for `frames` frames and read frames [first, first + frames) into it.
int32_t LoadChunk(StackSource* source, const std::string& name, int64_t first, int64_t frames,
                  StackWave* stack, std::string* message)
{
    const StackInfo& info = source->info;
    // The last chunk is usually shorter, so it gets a new wave. For example, 100 frames in chunks
    // of 32 start at frames 0, 31, 62 and 93, and the last chunk holds only 7 frames.
    if (stack->wave == nullptr || stack->frames != frames) {
        if (stack->wave != nullptr) HostKillWave(stack->wave);
        *stack = StackWave();
        const int64_t sizes[3] = {info.width, info.height, frames};
        WaveHandle wave = nullptr;
        if (int32_t code = HostMakeWave(&wave, name.c_str(), TYPE_INT8 | TYPE_UNSIGNED, sizes, 3, true)) {
            return WaveFailure(code, name, message);
        }
        *stack = StackWave{wave, name, frames};
    }
    // This runs on every chunk, even when the wave is reused, because the time offset depends on
    // `first`.
    DescribeStackWave(info, first, stack->wave);
    const int32_t result =
        ReadFrames(source, first, frames, static_cast<uint8_t*>(HostWaveData(stack->wave)), message);
    return ExitCodeOfCliError(result);
}

// Put the chunk under the name the command uses: a new wave with the same frames and scaling.
int32_t RenameStackWave(const StackInfo& info, int64_t firstFrame, const std::string& name, StackWave* stack,
                        std::string* message)
{
    // Names that differ only in case count as the same, so the chunk stays where it is and nothing
    // is copied.
    if (strcasecmp(stack->name.c_str(), name.c_str()) == 0) return EXITCODE_OK;
    const int64_t sizes[3] = {info.width, info.height, stack->frames};
    WaveHandle wave = nullptr;
    // The new wave is made before the old one is killed, so the frames can be copied across. For a
    // moment both copies are in memory.
    if (int32_t code = HostMakeWave(&wave, name.c_str(), TYPE_INT8 | TYPE_UNSIGNED, sizes, 3, true)) {
        return WaveFailure(code, name, message);
    }
    const size_t bytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) *
                         static_cast<size_t>(stack->frames);
    // The wave holds one byte per pixel, so it is width × height × frames bytes.
    std::memcpy(HostWaveData(wave), HostWaveData(stack->wave), bytes);
    HostKillWave(stack->wave);
    *stack = StackWave{wave, name, stack->frames};
    // The new wave starts without scaling or units, so it is described again.
    DescribeStackWave(info, firstFrame, wave);
    return EXITCODE_OK;
}

// Run one command on the current chunk the way Tavra's command line does, and report what went wrong.
int32_t RunCommandOnChunk(const FlowCommand& command, double* seconds, std::string* message)
{
    std::string error;
    // Only the host call is timed. The time is added to the command's total over all chunks.
    const auto start = std::chrono::steady_clock::now();
    const int32_t code = HostRunCommand(command.line, &error);
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Notices are forwarded before the result is judged, so they also appear when the command
    // fails.
    ForwardModuleNotices();
    if (code == 0) return EXITCODE_OK;
    if (code == HOST_ERR_BAD_COMMAND || code == HOST_ERR_NO_SUCH_OPERATION) {
        *message = command.operation + ": " + error;
        return EXITCODE_COMMAND;
    }
    const std::string text = HostErrorMessage(code);
    // The host's text is used only when it is not empty and is not the bare "error N" form. For
    // example, if code 1234 gives "error 1234", the message says the host knows no text instead.
    const bool hasText = text != "error " + std::to_string(code) && !text.empty();
    *message = "\"" + command.line + "\" failed with error " + std::to_string(code) + ": " +
               (hasText ? text : std::string("the host knows no text for this code"));
    return EXITCODE_OPERATION;
}

// Removes the command's X and Y waves by name. Names with no wave are skipped. Outputs then never
// pile up across commands or chunks.
void KillOutputWaves(const FlowCommand& command)
{
    for (const std::string& name : {command.outputX, command.outputY}) {
        if (WaveHandle wave = HostFindWave(name.c_str())) HostKillWave(wave);
    }
}

}  // namespace

int64_t DefaultChunkFrames(int32_t width, int32_t height)
{
    // Nine bytes per pixel per frame: one for the 8-bit input and four each for the X and Y
    // floats. The max with 1 keeps zero sizes from dividing by zero.
    const int64_t bytesPerFrame = int64_t(9) * std::max(width, 1) * std::max(height, 1);  // 1 in, 2 x 4 out
    // For example, 2048 × 2048 frames take 37,748,736 bytes each, and 192 MiB divided by that is 5
    // frames. Small frames stop at 32 frames. Huge frames still get 2 frames, so each chunk holds
    // at least one pair.
    return std::clamp(DEFAULT_CHUNK_BUDGET_BYTES / bytesPerFrame, int64_t(2), DEFAULT_CHUNK_FRAMES);
}

int64_t ChunkCount(int64_t frameCount, int64_t chunkFrames)
{
    if (frameCount < 2 || chunkFrames < 2) return 0;
    // Each chunk after the first adds chunkFrames − 1 new frames. For example, 100 frames in
    // chunks of 32 give 98 / 31 + 1 = 4 chunks, and 2 frames give 1 chunk.
    return (frameCount - 2) / (chunkFrames - 1) + 1;
}

int32_t RunFlowStream(StackSource* source, const OutputPlan& plan, int64_t chunkFrames, bool showProgress,
                      std::vector<CommandOutputs>* outputs, std::string* message)
{
    const int64_t frameCount = source->info.frameCount;
    const int64_t chunks = ChunkCount(frameCount, chunkFrames);
    ProgressBar bar;
    // Every command works through every pair, so the bar counts pairs × commands.
    StartProgress(&bar, (frameCount - 1) * static_cast<int64_t>(outputs->size()), showProgress, plan.stem);
    StackWave stack;
    int64_t pairsDone = 0;
    int32_t status = EXITCODE_OK;
    for (int64_t chunk = 0; chunk < chunks && status == EXITCODE_OK; ++chunk) {
        // Each chunk starts on the previous chunk's last frame, so the pair that spans the chunk
        // border is not lost.
        const int64_t first = chunk * (chunkFrames - 1);
        const int64_t frames = std::min(chunkFrames, frameCount - first);
        // The chunk is loaded under the first command's name, so that command's rename usually has
        // nothing to do.
        status = LoadChunk(source, outputs->front().command.waveName, first, frames, &stack, message);
        for (size_t i = 0; i < outputs->size() && status == EXITCODE_OK; ++i) {
            CommandOutputs* output = &(*outputs)[i];
            status = RenameStackWave(source->info, first, output->command.waveName, &stack, message);
            if (status == EXITCODE_OK)
                status = RunCommandOnChunk(output->command, &output->runSeconds, message);
            if (status == EXITCODE_OK) {
                ++output->invocations;
                // This points into the stack wave and stays valid only until the next
                // RenameStackWave or LoadChunk replaces that wave.
                output->chunkPixels = static_cast<const uint8_t*>(HostWaveData(stack.wave));
                status = TakeOutputLayers(plan, first, HostFindWave(output->command.outputX.c_str()),
                                          HostFindWave(output->command.outputY.c_str()), output, message);
            }
            // The outputs are killed even after a failure, so no output wave remains. The progress
            // still advances.
            KillOutputWaves(output->command);
            // Summed over all chunks, the frames − 1 pairs per chunk come to frameCount − 1 per
            // command, which matches the bar's total.
            pairsDone += frames - 1;
            ShowProgress(&bar, pairsDone);
        }
    }
    EndProgress(&bar, status == EXITCODE_OK);
    // The chunk wave is removed whatever the status; the results stay in `outputs` for the caller.
    if (stack.wave != nullptr) HostKillWave(stack.wave);
    return status;
}
