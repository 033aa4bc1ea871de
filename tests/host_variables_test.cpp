// Set-or-create variables, operation outputs and commands, end to end against the host's
// real folders and variables.
#include <cmath>

#include "bridge/host_catalogue.h"
#include "bridge/variable_services.h"
#include "host/host_general_services.h"
#include "host/host_names.h"
#include "host/host_operations.h"
#include "host/host_variables.h"
#include "host/host_waves.h"
#include "numconv/numeric_types.h"
#include "tests/bridge_fixture.h"

namespace {

class Variables : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        StartHost(HostConfig());
        HostClearCallLog();
    }

    // The codes of the calls since the log was cleared, in order.
    static std::vector<int32_t> Codes()
    {
        std::vector<int32_t> codes;
        for (const HostCall& call : HostCallLog()) codes.push_back(call.message);
        return codes;
    }
};

TEST_F(Variables, SetIntegerVariableCreatesThenStores)
{
    EXPECT_EQ(SetIntegerVariable("V_flag", 7, 0), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5, 45, 5}));
    EXPECT_EQ(HostCallsWithMessage(45)[0].args[1], 4u);
    double real = 0;
    ASSERT_EQ(HostReadNumericVariable(HostCurrentFolder(), "V_flag", &real, nullptr), 0);
    EXPECT_EQ(real, 7.0);

    HostClearCallLog();
    EXPECT_EQ(SetIntegerVariable("v_FLAG", -3, 0), 0);  // exists now (names ignore case): one store
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5}));
    HostReadNumericVariable(HostCurrentFolder(), "V_flag", &real, nullptr);
    EXPECT_EQ(real, -3.0);
}

TEST_F(Variables, EachKindAndTheGlobalFlag)
{
    const double re = 1.5;
    const double im = -2.5;
    EXPECT_EQ(SetComplexVariable("V_z", &re, &im, 1), 0);
    EXPECT_EQ(HostCallsWithMessage(45)[0].args[1], 0x4005u);
    double real = 0;
    double imaginary = 0;
    ASSERT_EQ(HostReadNumericVariable(HostCurrentFolder(), "V_z", &real, &imaginary), 0);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(imaginary, -2.5);

    HostClearCallLog();
    EXPECT_EQ(SetRealVariable("V_r", &im, 1), 0);
    EXPECT_EQ(HostCallsWithMessage(45)[0].args[1], 0x4004u);
    // The value travels as the address of the function's own copy, with 0 as imaginary part.
    EXPECT_NE(HostCallsWithMessage(5)[0].args[1], WordFromAddress(&im));
    EXPECT_NE(HostCallsWithMessage(5)[0].args[2], 0u);
    HostClearCallLog();

    EXPECT_EQ(SetTextVariable("S_text", "hello", 0), 0);
    EXPECT_EQ(HostCallsWithMessage(45)[0].args[1], 0u);
    EXPECT_EQ(SetTextVariable("S_flagged", "x", 1), 0);
    EXPECT_EQ(HostCallsWithMessage(45)[1].args[1], 0x4000u);
    std::string text;
    ASSERT_EQ(HostReadStringVariable(HostCurrentFolder(), "S_text", &text), 0);
    EXPECT_EQ(text, "hello");
}

TEST_F(Variables, CreationErrorsComeBackUnchanged)
{
    WaveHandle wave = nullptr;
    const int64_t sizes[] = {4};
    ASSERT_EQ(HostMakeWave(&wave, "taken", TYPE_FLOAT32, sizes, 1, false), 0);
    // The wave is not a numeric variable: the store fails with something other than -1,
    // which counts as success for the numeric functions…
    EXPECT_EQ(SetIntegerVariable("taken", 1, 0), 0);
    EXPECT_TRUE(HostCallsWithMessage(45).empty());
    // …while a text store tries to create the variable, and the host refuses the name.
    EXPECT_EQ(SetTextVariable("taken", "x", 0), HOST_ERR_NAME_TAKEN);
    EXPECT_EQ(SetIntegerVariable("2bad", 1, 0), HOST_ERR_ILLEGAL_NAME);
    EXPECT_EQ(SetIntegerVariable("sin", 1, 0), HOST_ERR_NAME_TAKEN);  // a function of the host's
}

TEST_F(Variables, OnlyTheTextFunctionReportsAFailedSecondStore)
{
    HostSetServiceAnswer(6, 77);  // every string store fails
    EXPECT_EQ(SetTextVariable("S_a", "x", 0), 77);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{6, 45, 6}));

    HostClearCallLog();
    HostSetServiceAnswer(5, -1);  // every numeric store finds no variable
    const double value = 2;
    EXPECT_EQ(SetRealVariable("V_a", &value, 0), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5, 45, 5}));
}

// Both kinds judge the first store by the low 32 bits of the host's answer, the error code: a
// text store answered 0x1'0000'0000 succeeded (it was taken for a failure and the variable made).
TEST_F(Variables, TheFirstStoreIsJudgedByItsLow32Bits)
{
    HostSetServiceAnswer(6, int64_t{1} << 32);
    EXPECT_EQ(SetTextVariable("S_a", "x", 0), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{6}));

    HostClearCallLog();
    HostSetServiceAnswer(5, int64_t{0xFFFFFFFF});  // low half -1: no such variable
    const double value = 2;
    EXPECT_EQ(SetRealVariable("V_a", &value, 0), 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5, 45, 5}));
}

// An operation of the test's own that sets its declared outputs.
int32_t SetOutputs(void*)
{
    if (int64_t err = SetOperationOutputNumber("V_count", 42.25)) return static_cast<int32_t>(err);
    if (int64_t err = SetOperationOutputString("S_label", "done")) return static_cast<int32_t>(err);
    return static_cast<int32_t>(SetOperationOutputString("S_undeclared", "no"));
}

TEST_F(Variables, OperationOutputsOnlyWhileTheOperationRuns)
{
    EXPECT_EQ(SetOperationOutputNumber("V_count", 1), HOST_ERR_NO_RUNNING_OPERATION);
    // A template without parameters takes a block of the host's 12-byte trailer alone.
    ASSERT_EQ(RegisterOperation("SetOutputsOp", "V_count;", "S_label;", 12,
                                reinterpret_cast<const void*>(&SetOutputs), 0),
              0);
    EXPECT_EQ(ZEKCommand("SetOutputsOp"), HOST_ERR_NOT_AN_OUTPUT);  // run through the host's executor
    double real = 0;
    ASSERT_EQ(HostReadNumericVariable(HostCurrentFolder(), "V_count", &real, nullptr), 0);
    EXPECT_EQ(real, 42.25);
    std::string text;
    ASSERT_EQ(HostReadStringVariable(HostCurrentFolder(), "S_label", &text), 0);
    EXPECT_EQ(text, "done");
    EXPECT_EQ(SetOperationOutputString("S_label", "later"), HOST_ERR_NO_RUNNING_OPERATION);
    EXPECT_EQ(ZEKSilentCommand("NoSuchOp 1"), HOST_ERR_NO_SUCH_OPERATION);
}

}  // namespace
