// Data-folder services: named forwards, the main-thread trio, and plain forwards from their table.
#include "waves/data_folders.h"

#include "bridge/host_dispatch.h"
#include "bridge/main_thread.h"
#include "waves/object_references.h"

namespace {

// Message codes for the services that have their own names; the plain services take their codes
// from the header's table.
enum : int32_t {
    MSG_GET_WORKING_FOLDER = 106,
    MSG_SET_WORKING_FOLDER = 107,
    MSG_CLEAR_FOLDER_FLAGS = 125,
    MSG_FOLDER_CHANGES_COUNT = 126,
    MSG_FOLDER_CHANGE_FLAGS = 127,
    MSG_LOOK_UP_FOLDER_OBJECT = 159,
};

// The host's 64-bit result is narrowed to the 32-bit error code these services return.
int32_t ErrorCode(int64_t result) { return static_cast<int32_t>(result); }

}  // namespace

int32_t GetWorkingDataFolder(DataFolderHandle* folder)
{
    // The host receives the address of the caller's handle and writes the working folder into it.
    return ErrorCode(InvokeHost1(MSG_GET_WORKING_FOLDER, WordFromAddress(folder)));
}

int32_t SetWorkingDataFolder(DataFolderHandle folder)
{
    return ErrorCode(InvokeHost1(MSG_SET_WORKING_FOLDER, WordFromAddress(folder)));
}

int32_t LookUpFolderObject(DataFolderHandle folder, const char* name, int32_t* objectKind, void* valueSlot)
{
    return ErrorCode(InvokeHost4(MSG_LOOK_UP_FOLDER_OBJECT, WordFromAddress(folder), WordFromAddress(name),
                                 WordFromAddress(objectKind), WordFromAddress(valueSlot)));
}

int64_t ClearDataFolderFlags()
{
    // Off the main thread the host is never called and the caller gets 0; the name labels the
    // check.
    if (!VerifyOnMainThread("ClearDataFolderFlags")) return 0;
    return InvokeHost0(MSG_CLEAR_FOLDER_FLAGS);
}

int64_t GetDataFolderChangesCount()
{
    if (!VerifyOnMainThread("GetDataFolderChangesCount")) return 0;
    return InvokeHost0(MSG_FOLDER_CHANGES_COUNT);
}

int64_t GetDataFolderChangeFlags(uint64_t a1, uint64_t a2)
{
    if (!VerifyOnMainThread("GetDataFolderChangeFlags")) return 0;
    return InvokeHost2(MSG_FOLDER_CHANGE_FLAGS, a1, a2);
}

// Each table row becomes DataFolderService<code> forwarding its argument words. For example, row
// 115 becomes DataFolderService115(uint64_t a1), which returns InvokeHost1(115, a1).
// DREVLIN_UNPACK strips the parentheses around the word list.
#define DREVLIN_UNPACK(...) __VA_ARGS__
#define DREVLIN_DEFINE_FOLDER_SERVICE(code, count, params, words) \
    int64_t DataFolderService##code params { return InvokeHost##count(code, DREVLIN_UNPACK words); }
DREVLIN_PLAIN_FOLDER_SERVICES(DREVLIN_DEFINE_FOLDER_SERVICE)
#undef DREVLIN_DEFINE_FOLDER_SERVICE

int64_t DataFolderService228(DataFolderHandle folder) { return HoldHostObject(228, folder); }

int64_t DataFolderService229(DataFolderHandle* folderVariable)
{
    // The variable's address is passed so the host may change it.
    return ReleaseHostObject(229, folderVariable);
}
