// Services whose effect the stand-in host does not model: it logs each call with its words
// (the callback entry does that for every call) and answers what a test set, else 0. A test may
// set the answer of any other message too; the answer then stands in for the service.
#include <unordered_map>

#include "host/host_general_services.h"
#include "host/host_state.h"

namespace {

std::unordered_map<int32_t, int64_t>& Answers()
{
    static std::unordered_map<int32_t, int64_t> answers;
    return answers;
}

// Answers 0; an answer a test set is given before the service runs (HostAnswerSetByTest).
int64_t ServeWithAnswer(const HostRequest&) { return 0; }

// Message code and the number of argument words each takes.
// clang-format off
const HostServiceEntry plainServices[] = {
    // Updates, cursors, windows, lists, procedures, FIFOs, help, commands with options, paths.
    {29, 1, ServeWithAnswer}, {30, 1, ServeWithAnswer}, {33, 1, ServeWithAnswer}, {65, 4, ServeWithAnswer},
    {71, 0, ServeWithAnswer}, {176, 1, ServeWithAnswer}, {56, 4, ServeWithAnswer}, {57, 4, ServeWithAnswer},
    {58, 4, ServeWithAnswer}, {74, 4, ServeWithAnswer}, {75, 3, ServeWithAnswer}, {177, 2, ServeWithAnswer},
    {178, 3, ServeWithAnswer}, {179, 3, ServeWithAnswer}, {214, 4, ServeWithAnswer}, {216, 2, ServeWithAnswer},
    {67, 1, ServeWithAnswer}, {68, 1, ServeWithAnswer}, {175, 3, ServeWithAnswer}, {185, 3, ServeWithAnswer},
    {181, 3, ServeWithAnswer}, {215, 4, ServeWithAnswer}, {226, 5, ServeWithAnswer}, {227, 6, ServeWithAnswer},
    // Services known only by their codes.
    {3, 3, ServeWithAnswer}, {4, 2, ServeWithAnswer}, {22, 2, ServeWithAnswer}, {41, 1, ServeWithAnswer},
    {59, 1, ServeWithAnswer}, {151, 1, ServeWithAnswer}, {163, 1, ServeWithAnswer}, {164, 2, ServeWithAnswer},
    {165, 2, ServeWithAnswer}, {166, 3, ServeWithAnswer}, {167, 5, ServeWithAnswer}, {173, 2, ServeWithAnswer},
    {190, 2, ServeWithAnswer}, {191, 3, ServeWithAnswer}, {192, 3, ServeWithAnswer}, {193, 2, ServeWithAnswer},
    {194, 5, ServeWithAnswer}, {195, 3, ServeWithAnswer}, {198, 5, ServeWithAnswer}, {199, 3, ServeWithAnswer},
    {200, 4, ServeWithAnswer}, {201, 3, ServeWithAnswer}, {202, 2, ServeWithAnswer}, {203, 2, ServeWithAnswer},
    {204, 2, ServeWithAnswer}, {209, 2, ServeWithAnswer}, {213, 2, ServeWithAnswer}, {217, 3, ServeWithAnswer},
    {218, 2, ServeWithAnswer}, {219, 3, ServeWithAnswer}, {220, 3, ServeWithAnswer}, {222, 4, ServeWithAnswer},
    {233, 2, ServeWithAnswer}, {234, 3, ServeWithAnswer}, {277, 1, ServeWithAnswer},
    // Data-folder services known only by their codes, and the change flags.
    {100, 3, ServeWithAnswer}, {101, 2, ServeWithAnswer}, {102, 2, ServeWithAnswer}, {103, 2, ServeWithAnswer},
    {104, 3, ServeWithAnswer}, {105, 2, ServeWithAnswer}, {108, 3, ServeWithAnswer}, {109, 2, ServeWithAnswer},
    {110, 2, ServeWithAnswer}, {111, 2, ServeWithAnswer}, {112, 3, ServeWithAnswer}, {113, 2, ServeWithAnswer},
    {114, 3, ServeWithAnswer}, {115, 1, ServeWithAnswer}, {116, 3, ServeWithAnswer}, {117, 2, ServeWithAnswer},
    {118, 2, ServeWithAnswer}, {119, 3, ServeWithAnswer}, {120, 5, ServeWithAnswer}, {121, 3, ServeWithAnswer},
    {122, 4, ServeWithAnswer}, {123, 4, ServeWithAnswer}, {125, 0, ServeWithAnswer}, {126, 0, ServeWithAnswer},
    {127, 2, ServeWithAnswer}, {128, 6, ServeWithAnswer}, {160, 4, ServeWithAnswer},
    // Further wave services known only by their codes, and wave references.
    {1, 1, ServeWithAnswer}, {7, 1, ServeWithAnswer}, {36, 2, ServeWithAnswer}, {43, 3, ServeWithAnswer},
    {44, 1, ServeWithAnswer}, {50, 5, ServeWithAnswer}, {51, 5, ServeWithAnswer}, {52, 3, ServeWithAnswer},
    {53, 3, ServeWithAnswer}, {54, 1, ServeWithAnswer}, {55, 2, ServeWithAnswer}, {84, 4, ServeWithAnswer},
    {85, 4, ServeWithAnswer}, {91, 3, ServeWithAnswer}, {92, 3, ServeWithAnswer}, {93, 1, ServeWithAnswer},
    {94, 1, ServeWithAnswer}, {95, 1, ServeWithAnswer}, {97, 1, ServeWithAnswer}, {196, 1, ServeWithAnswer},
    {197, 2, ServeWithAnswer}, {205, 3, ServeWithAnswer}, {206, 3, ServeWithAnswer}, {207, 2, ServeWithAnswer},
    {208, 2, ServeWithAnswer}, {224, 2, ServeWithAnswer}, {225, 1, ServeWithAnswer}, {275, 4, ServeWithAnswer},
    {293, 3, ServeWithAnswer}, {294, 3, ServeWithAnswer}, {295, 3, ServeWithAnswer}, {296, 3, ServeWithAnswer},
};
// clang-format on

}  // namespace

std::span<const HostServiceEntry> HostPlainServices() { return plainServices; }

void HostSetServiceAnswer(int32_t message, int64_t answer) { Answers()[message] = answer; }

void HostResetServiceAnswers() { Answers().clear(); }

bool HostAnswerSetByTest(int32_t message, int64_t* answer)
{
    const auto& answers = Answers();
    if (answers.empty()) return false;
    auto it = answers.find(message);
    if (it == answers.end()) return false;
    *answer = it->second;
    return true;
}
