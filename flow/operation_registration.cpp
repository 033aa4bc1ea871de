// The operations' templates and block sizes, registered from one table.
#include "flow/operation_registration.h"

#include "bridge/host_services.h"
#include "flow/flow_operations.h"
#include "flow/param_blocks.h"

namespace {

// One row per operation: the command template the host parses, the size of the block it fills, and
// the entry point it calls with that block.
struct OperationDefinition {
    const char* commandTemplate;
    int32_t blockSize;
    const void* execute;
};

// Rows are used by position (0 Farneback, 1 DIS), so reordering them swaps what each registration
// function registers. Template names match block fields, e.g. /PS yields PSGiven and pyr_scale.
const OperationDefinition OPERATIONS[] = {
    {"DrevlinFarneback /PS=number:pyr_scale /L=number:levels /W=number:winsize /N=number:iterations /G "
     "/POLY={number:poly_n, number:poly_sigma} /PXL wave:waveH",
     sizeof(FarnebackParamBlock), reinterpret_cast<const void*>(&RunDrevlinFarneback)},
    {"DrevlinDIS /PRST=number:preset /PXL wave:waveH", sizeof(DISParamBlock),
     reinterpret_cast<const void*>(&RunDrevlinDIS)},
};

// The host's result carries the code in its low 32 bits.
int32_t Register(const OperationDefinition& op)
{
    return static_cast<int32_t>(RegisterOperation(op.commandTemplate, "", "", op.blockSize, op.execute, 0));
}

}  // namespace

int32_t RegisterFarnebackOperation() { return Register(OPERATIONS[0]); }

int32_t RegisterDISOperation() { return Register(OPERATIONS[1]); }

int32_t RegisterAllOperations()
{
    // DIS is registered only if Farneback succeeded; the first nonzero code is returned.
    int32_t err = RegisterFarnebackOperation();
    if (err == 0) err = RegisterDISOperation();
    return err;
}
