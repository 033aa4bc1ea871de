// Taking and giving back host-counted references to waves and data folders.
#include "waves/object_references.h"

#include "bridge/host_dispatch.h"

int64_t HoldHostObject(int32_t message, void* object)
{
    if (!object) return 0;
    int64_t scratch = 0;
    return InvokeHost2(message, WordFromAddress(object), WordFromAddress(&scratch));
}

int64_t ReleaseHostObject(int32_t message, void** variable)
{
    if (!variable || !*variable) return 0;
    return InvokeHost1(message, WordFromAddress(variable));
}
