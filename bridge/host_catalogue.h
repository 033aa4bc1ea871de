// The catalogue of general host services. Most only forward: they check the thread where the
// service must run on the main thread, clear their outputs, pack their arguments into words
// and call the host with the service's code. Those come from the one table below; the few
// that do more are declared after it.
#pragma once
#include <cstdint>

#include "bridge/host_exports.h"
#include "waves/wave_header.h"

// Argument kinds: each argument becomes one 64-bit word.
using HostWord = uint64_t;     // passed unchanged: an address, a handle or a 64-bit integer
using HostInt = int32_t;       // sign-extended
using HostUInt = uint32_t;     // zero-extended (four-character codes, unsigned counts)
using HostText = const char*;  // address of a zero-terminated text
using HostBuffer = char*;      // address of a buffer the host fills
using HostReal = double;       // passed as the address of a copy in the caller's frame
template <typename T>
using HostOut = T*;  // address of a T the host stores

// Off the main thread a function of rule 978 returns 978, of rule 0 returns 0, of rule VOID
// returns nothing, all without calling the host; NONE makes no check. The preparation runs
// after the check and before the call.
//
// X(name, code, main-thread rule, result, parameters, argument words, preparation)
// clang-format off
#define DREVLIN_HOST_CATALOGUE(X) \
    /* Commands and the command line */ \
    X(ZEKCommand,            9,   978,  int64_t, (HostText command), (command), ()) \
    X(ZEKSilentCommand,      70,  978,  int64_t, (HostText command), (command), ()) \
    X(ZEKCommand2,           181, 978,  int64_t, (HostText command, HostInt a2, HostInt a3), (command, a2, a3), ()) \
    X(ZEKCommand3,           215, 978,  int64_t, (HostText command, HostInt a2, HostInt a3, HostWord a4), (command, a2, a3, a4), ()) \
    X(PutCmdLine,            49,  0,    int64_t, (HostText text, HostInt mode), (text, mode), ()) \
    /* Updates, cursors, windows */ \
    X(PauseUpdate,           29,  0,    int64_t, (HostWord a1), (a1), ()) \
    X(ResumeUpdate,          30,  0,    int64_t, (HostWord a1), (a1), ()) \
    X(ArrowCursor,           33,  0,    int64_t, (), (HostWord{1}), ()) \
    X(WatchCursor,           33,  0,    int64_t, (), (HostWord{2}), ()) \
    X(DoWindowRecreationDialog, 176, 0, int64_t, (HostWord a1), (a1), ()) \
    X(WinInfo,               65,  0,    int64_t, (HostInt a1, HostInt a2, HostWord a3, HostWord a4), (a1, a2, a3, a4), ()) \
    /* Object lists */ \
    X(WaveList,              56,  978,  int64_t, (HostWord a1, HostWord a2, HostWord a3, HostWord a4), (a1, a2, a3, a4), ()) \
    X(WinList,               57,  978,  int64_t, (HostWord a1, HostWord a2, HostWord a3, HostWord a4), (a1, a2, a3, a4), ()) \
    X(PathList,              58,  978,  int64_t, (HostWord a1, HostWord a2, HostWord a3, HostWord a4), (a1, a2, a3, a4), ()) \
    X(VariableList,          74,  978,  int64_t, (HostWord a1, HostWord a2, HostWord a3, HostInt a4), (a1, a2, a3, a4), ()) \
    X(StringList,            75,  978,  int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    /* Procedures and run-time information */ \
    X(GetTavraProcedureList, 177, 978,  int64_t, (HostWord a1, HostInt a2), (a1, a2), ()) \
    X(GetTavraProcedure,     178, 978,  int64_t, (HostWord a1, HostWord a2, HostInt a3), (a1, a2, a3), ()) \
    X(SetTavraProcedure,     179, 978,  int64_t, (HostWord a1, HostWord a2, HostInt a3), (a1, a2, a3), ()) \
    X(GetTavraCallerInfo,    214, 978,  int64_t, (HostWord a1, HostWord a2, HostWord a3, HostWord a4), (a1, a2, a3, a4), ()) \
    X(GetTavraRTStackInfo,   216, 978,  int64_t, (HostInt a1, HostWord a2), (a1, a2), ()) \
    /* FIFOs, preferences, help, clipboard */ \
    X(GetNamedFIFO,          67,  0,    int64_t, (HostWord a1), (a1), ()) \
    X(MarkFIFOUpdated,       68,  0,    int64_t, (HostWord a1), (a1), ()) \
    X(SaveZEKPrefsHandle,    161, 978,  int64_t, (Handle prefs), (prefs), ()) \
    X(ZEKDisplayHelpTopic,   175, 978,  int64_t, (HostWord a1, HostWord a2, HostInt a3), (a1, a2, a3), ()) \
    X(ZEKSetContextualHelpMessage, 185, 978, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(ZEKGetClipboardData,   290, 978,  int64_t, (HostUInt type, HostInt flags, HostWord a3, HostWord a4), (type, flags, a3, a4), ()) \
    X(ZEKSetClipboardData,   291, 978,  int64_t, (HostUInt type, HostInt flags, HostWord a3, HostWord a4), (type, flags, a3, a4), ()) \
    /* Notices and errors */ \
    X(PostNotice,            8,   NONE, int64_t, (HostText text), (text), ()) \
    X(TavraError,            46,  VOID, void,    (HostText text, HostInt code), (text, code), ()) \
    /* Paths */ \
    X(FindLastCharInText,    174, NONE, char*,   (HostText text, HostInt character), (text, character), ()) \
    /* Operations */ \
    X(RegisterOperation,     187, 978,  int64_t, (HostText commandTemplate, HostText numericOutputs, HostText stringOutputs, HostInt blockSize, const void* executeFunction, HostInt options), (commandTemplate, numericOutputs, stringOutputs, blockSize, executeFunction, options), ()) \
    X(SetOperationOutputNumber, 188, NONE, int64_t, (HostText name, HostReal value), (name, value), ()) \
    X(SetOperationOutputString, 189, NONE, int64_t, (HostText name, HostText value), (name, value), ()) \
    /* Variables: the raw services */ \
    X(WriteNumericVariable,  5,   NONE, int64_t, (HostText name, const double* real, const double* imaginary), (name, real, imaginary), ()) \
    X(WriteStringVariable,   6,   NONE, int64_t, (HostText name, HostText value), (name, value), ()) \
    X(CreateVariable,        45,  NONE, int64_t, (HostText name, HostInt typeWord), (name, typeWord), ()) \
    /* Object names */ \
    X(TestObjectNameConflict, 150, NONE, int64_t, (DataFolderHandle folder, HostInt objectKind, HostText name), (folder, objectKind, name), ()) \
    X(SanitizeObjectName,    152, NONE, int64_t, (HostInt liberal, HostBuffer name, HostInt maximumLength), (liberal, name, maximumLength), ()) \
    X(GenerateUniqueName,    76,  NONE, int64_t, (HostInt nameSpace, HostText baseName, HostBuffer result, HostOut<int32_t> counter), (nameSpace, baseName, result, counter), ()) \
    /* Services whose purpose the module does not fix */ \
    X(HostService3,   3,   NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService4,   4,   NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService22,  22,  NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService41,  41,  NONE, int64_t, (HostWord a1), (a1), ()) \
    X(HostService59,  59,  NONE, int64_t, (HostWord a1), (a1), ()) \
    X(HostService151, 151, NONE, int64_t, (HostText a1), (a1), ()) \
    X(HostService163, 163, NONE, int64_t, (HostOut<int32_t> out), (out), (if (out) *out = 1;)) \
    X(HostService164, 164, NONE, int64_t, (HostInt a1, HostBuffer buffer), (a1, buffer), (if (buffer) buffer[0] = 0;)) \
    X(HostService165, 165, NONE, int64_t, (HostWord a1, HostOut<uint64_t> out), (a1, out), (if (out) *out = 0;)) \
    X(HostService166, 166, NONE, int64_t, (HostWord a1, HostBuffer buffer, HostOut<int32_t> out), (a1, buffer, out), (if (buffer) buffer[0] = 0; if (out) *out = 0;)) \
    X(HostService167, 167, NONE, int64_t, (HostWord a1, HostInt a2, HostInt a3, HostInt a4, HostWord a5), (a1, a2, a3, a4, a5), ()) \
    X(HostService173, 173, NONE, int64_t, (HostWord a1, HostInt a2), (a1, a2), ()) \
    X(HostService190, 190, NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService191, 191, NONE, int64_t, (HostWord a1, HostReal a2, HostReal a3), (a1, a2, a3), ()) \
    X(HostService192, 192, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService193, 193, NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService194, 194, NONE, int64_t, (HostWord a1, HostInt a2, HostWord a3, HostWord a4, HostInt a5), (a1, a2, a3, a4, a5), ()) \
    X(HostService195, 195, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService198, 198, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3, HostWord a4, HostWord a5), (a1, a2, a3, a4, a5), ()) \
    X(HostService199, 199, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService200, 200, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3, HostWord a4), (a1, a2, a3, a4), ()) \
    X(HostService201, 201, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService202, 202, NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService203, 203, NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService204, 204, NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService209, 209, NONE, int64_t, (HostWord a1, HostInt a2), (a1, a2), ()) \
    X(HostService213, 213, NONE, int64_t, (HostWord a1, HostUInt a2), (a1, a2), ()) \
    X(HostService217, 217, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService218, 218, NONE, int64_t, (HostWord a1, HostWord a2), (a1, a2), ()) \
    X(HostService219, 219, NONE, int64_t, (HostWord a1, HostWord a2, HostWord a3), (a1, a2, a3), ()) \
    X(HostService220, 220, NONE, int64_t, (HostWord a1, HostWord a2, HostUInt a3), (a1, a2, a3), ()) \
    X(HostService222, 222, NONE, int64_t, (HostWord a1, HostWord a2, HostInt a3, HostWord a4), (a1, a2, a3, a4), ()) \
    X(HostService233, 233, NONE, int64_t, (HostInt a1, HostWord a2), (a1, a2), ()) \
    X(HostService234, 234, NONE, int64_t, (HostInt a1, HostInt a2, HostOut<uint64_t> out), (a1, a2, out), (if (out) *out = 0;))
// clang-format on

#define DREVLIN_DECLARE_CATALOGUE_FUNCTION(name, code, rule, result, params, words, prep) result name params;
DREVLIN_HOST_CATALOGUE(DREVLIN_DECLARE_CATALOGUE_FUNCTION)
#undef DREVLIN_DECLARE_CATALOGUE_FUNCTION

// Commands: mode 1 puts the text on the command line with mode 3, mode 2 with mode 1, mode 3
// puts it on the clipboard as 'TEXT'; any other mode does nothing and returns 1. Off the main
// thread it returns 0.
int64_t FinishDialogCmd(HostText text, HostInt mode);
// Asks the host to redraw (message 71) and returns 0 whatever it answers; 978 off the main thread.
int64_t DoUpdate();
// The system's exclamation beep; no host call, nothing off the main thread.
void ZEKBeep();

// Stores a null handle into *prefs, then asks the host for this module's preferences (message
// 162); 978 off the main thread.
int64_t GetZEKPrefsHandle(HostOut<Handle> prefs);

// The host's text for an error code into the buffer (message 180); the buffer is emptied when
// the host fails, and off the main thread, where 978 is returned.
int64_t GetTavraErrorMessage(HostInt code, HostBuffer buffer);
// Text `index` (from 1) of this module's text list `listNumber` into a 256-byte buffer, which
// is emptied first; off the main thread it stays empty.
void GetZEKIndString(HostBuffer buffer, int32_t listNumber, int32_t index);
// Posts text `index` of list `listNumber` as a notice (an empty text too); 0 off the main thread.
int64_t ZEKResNotice(int32_t listNumber, int32_t index);

// The full path of the folder behind a symbolic path name into a 2001-byte buffer (message 168);
// below host 8.00 it must run on the main thread (978).
int64_t GetPathInfo2(HostText symbolicPathName, HostBuffer fullPath);

// Packs its nine arguments into a 56-byte record and passes the record's address (message 277);
// stores 0 into *resultOut first.
int64_t HostService277(HostWord a1, HostInt a2, HostInt a3, HostWord a4, HostInt a5, HostInt a6, HostInt a7,
                       HostInt a8, HostOut<int32_t> resultOut);
// Appends the text to the one in the buffer (which must have room), then passes the address of
// the appended part to message 151.
int64_t AppendThenHostService151(HostBuffer buffer, HostText text);
