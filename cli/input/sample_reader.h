// The reader of the built-in sample stack, rendered frame by frame from its settings.
#pragma once
#include <cstdint>
#include <string>

#include "cli/input/sample_stack.h"
#include "cli/input/stack_reader.h"

struct StackSource;

// Takes no inputs at all; refuses --frames.
extern const StackReader SAMPLE_READER;

// Open the built-in sample stack. Return 0, or CLI_ERR_ARGUMENT for bad settings.
int32_t OpenSampleStack(const SampleStackSettings& settings, StackSource* source, std::string* message);

// The settings of the sample `source` holds, or null when it holds another stack (or none).
const SampleStackSettings* SampleStackOf(const StackSource& source);
