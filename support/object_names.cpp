// Legal and unique names for new data objects, from the host's naming services in a fixed
// order, and the standard-name fixer that needs no host.
#include "support/object_names.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_utilities.h"
#include "bridge/error_codes.h"
#include "bridge/host_catalogue.h"
#include "waves/data_folders.h"

namespace {

enum : int32_t {
    NAME_MAX_CHARS = 255,
    NAME_BUFFER_BYTES = NAME_MAX_CHARS + 1,
    BASE_NAME_MAX_CHARS = 250,  // leaves five characters for the number
    NUMBER_BUFFER_BYTES = 16,
    KIND_WORD_BYTES = 64,
    NOTICE_BUFFER_BYTES = 766,
    NAME_SPACE_OBJECTS = 1,
    NAME_SPACE_FOLDERS = 5,
    OBJECT_KIND_FIRST = 1,
    OBJECT_KIND_LAST = 16,
    NUMBERED_SEARCH_ATTEMPTS = 1000001,
};

// What the caller asked for, in the form the steps of the search use.
struct NameRequest {
    DataFolderHandle folder;
    int32_t* counter;
    int32_t kind;
    int32_t nameSpace;
    int32_t liberal;
    bool mayOverwrite;
    bool isBaseName;
};

// The name found, and whether an object holding it is to be overwritten or it was made unique.
struct NameChoice {
    char name[NAME_BUFFER_BYTES];
    bool overwrite;
    bool madeUnique;
};

int32_t ErrorCode(int64_t result) { return static_cast<int32_t>(result); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the text, counting no further than limit.
size_t LengthUpTo(const char* text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != 0) ++length;
    return length;
}

// Advances the caller's counter by one; at the top of its range it wraps instead of overflowing.
void AdvanceCounter(int32_t* counter)
{
    *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + 1u);
}

// Writes the counter's value in decimal, as "%d" would, and advances the counter; returns the
// number's length. A search may form a million numbers, so this avoids the printf machinery.
size_t TakeNumber(int32_t* counter, char* number)
{
    const std::to_chars_result end = std::to_chars(number, number + NUMBER_BUFFER_BYTES - 1, *counter);
    *end.ptr = 0;
    AdvanceCounter(counter);
    return static_cast<size_t>(end.ptr - number);
}

// Writes into name the base followed by the counter's number, and advances the counter. The
// base is cut so that the whole has at most 255 characters and the number stays whole: two
// numbers must never give the same name. Returns the length of the base used.
size_t AddNumber(const char* base, size_t baseLength, int32_t* counter, char* name)
{
    char number[NUMBER_BUFFER_BYTES];
    const size_t numberLength = TakeNumber(counter, number);
    if (baseLength + numberLength > NAME_MAX_CHARS) baseLength = NAME_MAX_CHARS - numberLength;
    std::memcpy(name, base, baseLength);
    std::memcpy(name + baseLength, number, numberLength + 1);
    return baseLength;
}

// 0 with the kind when the folder holds an object of that name; non-zero when it holds none.
int32_t LookUp(const NameRequest& request, const char* name, int32_t* kind)
{
    *kind = 0;
    return LookUpFolderObject(request.folder, name, kind, nullptr);
}

bool MayTakeName(const NameRequest& request, const char* name)
{
    return TestObjectNameConflict(request.folder, request.kind, name) == 0;
}

// Replaces the choice with the host's unique name formed from it and the counter.
int32_t MakeUnique(const NameRequest& request, NameChoice* choice)
{
    char base[NAME_BUFFER_BYTES];
    std::memcpy(base, choice->name, sizeof base);
    choice->madeUnique = true;
    return ErrorCode(GenerateUniqueName(request.nameSpace, base, choice->name, request.counter));
}

// Adds numbers from the counter to the choice until the name is free or held by an object of
// the same kind; a base cut for a long number stays cut for the numbers after it.
int32_t SearchNumberedName(const NameRequest& request, NameChoice* choice)
{
    char base[NAME_BUFFER_BYTES];
    std::memcpy(base, choice->name, sizeof base);
    size_t baseLength = std::strlen(base);
    for (int32_t attempt = 0; attempt < NUMBERED_SEARCH_ATTEMPTS; ++attempt) {
        baseLength = AddNumber(base, baseLength, request.counter, choice->name);
        int32_t kind = 0;
        if (LookUp(request, choice->name, &kind) == 0 && kind == request.kind) {
            choice->overwrite = true;
            return 0;
        }
        if (MayTakeName(request, choice->name)) return 0;
    }
    return ERR_NAME_SEARCH_EXHAUSTED;
}

// The first candidate: the work copy itself, or for a base name the base with a number.
int32_t FirstCandidate(const NameRequest& request, const char* work, NameChoice* choice)
{
    if (!request.isBaseName) return 0;
    if (!request.mayOverwrite)
        return ErrorCode(GenerateUniqueName(request.nameSpace, work, choice->name, request.counter));
    AddNumber(work, std::strlen(work), request.counter, choice->name);
    return 0;
}

// Cleans the candidate and settles it: kept, overwritten, numbered or made unique.
int32_t ChooseName(const NameRequest& request, const char* work, NameChoice* choice)
{
    if (int32_t err = FirstCandidate(request, work, choice)) return err;
    if (int32_t err = ErrorCode(SanitizeObjectName(request.liberal, choice->name, NAME_MAX_CHARS)))
        return err;
    int32_t kind = 0;
    if (LookUp(request, choice->name, &kind) == 0) {
        if (request.mayOverwrite && kind == request.kind) {
            choice->overwrite = true;
            return 0;
        }
        return MakeUnique(request, choice);
    }
    if (MayTakeName(request, choice->name)) return 0;
    return request.mayOverwrite ? SearchNumberedName(request, choice) : MakeUnique(request, choice);
}

// The word that names the kind in the notice; kinds without one get a text that shows the code.
void KindWord(int32_t kind, char* word)
{
    const char* known = nullptr;
    switch (kind) {
        case OBJECT_KIND_WAVE: known = "Wave"; break;
        case OBJECT_KIND_NUMERIC_VARIABLE: known = "Variable"; break;
        case OBJECT_KIND_STRING_VARIABLE: known = "String"; break;
        case OBJECT_KIND_DATA_FOLDER: known = "Data folder"; break;
        default: break;
    }
    if (known)
        (void)std::snprintf(word, KIND_WORD_BYTES, "%s", known);
    else
        (void)std::snprintf(word, KIND_WORD_BYTES, "BUG: CreateValidDataObjectName, objectType=%d", kind);
}

void PostNameChangeNotice(int32_t kind, const char* requested, const char* made)
{
    char word[KIND_WORD_BYTES];
    KindWord(kind, word);
    char notice[NOTICE_BUFFER_BYTES];
    // The buffer holds the longest notice; the result cannot report a cut.
    (void)std::snprintf(notice, sizeof notice, "%s '%s' changed to '%s' because of a conflict.\r", word,
                        requested, made);
    PostNotice(notice);
}

}  // namespace

int32_t CreateValidDataObjectName(DataFolderHandle folder, const char* requestedName, char* resultName,
                                  int32_t* suffixCounter, int32_t objectKind, int32_t allowLiberal,
                                  int32_t mayOverwrite, int32_t isBaseName, int32_t reportChange,
                                  int32_t* changedOut, int32_t* overwriteOut)
{
    *changedOut = 0;
    *overwriteOut = 0;
    if (objectKind < OBJECT_KIND_FIRST || objectKind > OBJECT_KIND_LAST) return ERR_OBJECT_KIND;
    const bool liberalKind = objectKind == OBJECT_KIND_WAVE || objectKind == OBJECT_KIND_DATA_FOLDER;
    const NameRequest request{folder,
                              suffixCounter,
                              objectKind,
                              objectKind == OBJECT_KIND_DATA_FOLDER ? NAME_SPACE_FOLDERS : NAME_SPACE_OBJECTS,
                              liberalKind ? allowLiberal : 0,
                              mayOverwrite != 0,
                              isBaseName != 0};

    // The host's naming services work in the current data folder, so the given one is made current.
    DataFolderHandle previous = nullptr;
    if (folder) {
        if (GetWorkingDataFolder(&previous) != 0) previous = nullptr;
        if (int32_t err = SetWorkingDataFolder(folder)) return err;
    }

    char work[NAME_BUFFER_BYTES];
    ZeroFill(work, sizeof work);
    std::memcpy(work, requestedName,
                LengthUpTo(requestedName, isBaseName ? BASE_NAME_MAX_CHARS : NAME_MAX_CHARS));
    NameChoice choice{};
    std::memcpy(choice.name, work, sizeof work);

    const int32_t err = ChooseName(request, work, &choice);
    if (err == 0) {
        *changedOut = std::strcmp(choice.name, requestedName) != 0 ? 1 : 0;
        *overwriteOut = choice.overwrite ? 1 : 0;
        if (choice.madeUnique && reportChange) PostNameChangeNotice(objectKind, work, choice.name);
        std::memcpy(resultName, choice.name, std::strlen(choice.name) + 1);
    }
    if (previous) SetWorkingDataFolder(previous);
    return err;
}

int32_t LegalizeStandardName(char* name, int32_t number)
{
    if (name[0] == 0) {
        (void)std::snprintf(name, NAME_BUFFER_BYTES, "NoName%d", number);
        return 1;
    }
    bool changed = false;
    size_t length = std::strlen(name);
    if (length > NAME_MAX_CHARS) {
        length = NAME_MAX_CHARS;
        name[length] = 0;
        changed = true;
    }
    if (!IsAsciiLetter(name[0])) {
        // The "X" in front pushes a name that is already full one character past its limit.
        const size_t kept = length < NAME_MAX_CHARS ? length : NAME_MAX_CHARS - 1;
        std::memmove(name + 1, name, kept);
        name[0] = 'X';
        length = kept + 1;
        name[length] = 0;
        changed = true;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!IsAsciiLetter(name[i]) && !IsAsciiDigit(name[i])) {
            name[i] = '_';
            changed = true;
        }
    }
    return changed ? 1 : 0;
}
