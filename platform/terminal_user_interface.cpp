// Message boxes and file dialogs as prompts on a text terminal.
#include "platform/terminal_user_interface.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/message_box.h"

// Longest answer line kept. ReadAnswer still reads on to the line break and drops the extra bytes,
// so an overlong line never grows memory and never spills into the next prompt.
enum : size_t { TERMINAL_LINE_LIMIT = 8192 };

// Descriptors set by PlatformSetTerminalDescriptors. The value -1 selects the standard default
// chosen by InputDescriptor and OutputDescriptor.
static int inputDescriptor = -1;
static int outputDescriptor = -1;
// Extended error of the latest dialog, shared by the open and save dialogs. RunDialog resets it at
// the start and TerminalExtendedError returns it.
static uint32_t lastDialogError = 0;

void PlatformSetTerminalDescriptors(int input, int output)
{
    inputDescriptor = input;
    outputDescriptor = output;
}

static int InputDescriptor() { return inputDescriptor >= 0 ? inputDescriptor : STDIN_FILENO; }

static int OutputDescriptor() { return outputDescriptor >= 0 ? outputDescriptor : STDERR_FILENO; }

// Prompts are asked only when both ends are terminals. Otherwise message boxes answer as closed
// and dialogs as cancelled, without reading anything.
static bool HaveTerminal() { return isatty(InputDescriptor()) == 1 && isatty(OutputDescriptor()) == 1; }

// Length of the valid UTF-8 sequence at `s` (of `n` bytes left) that is no C1 control; 0 otherwise.
static size_t PrintableSequenceLength(const unsigned char* s, size_t n)
{
    unsigned char lead = s[0];
    size_t length = 0;
    uint32_t point = 0;
    uint32_t smallest = 0;
    // The lead-byte patterns 110xxxxx, 1110xxxx and 11110xxx give the sequence length and its
    // payload bits. A continuation byte (10xxxxxx) or a byte of 0xF8 and above cannot start a
    // sequence, so the caller escapes it.
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2, point = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3, point = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4, point = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (n < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0u) != 0x80u) return 0;
        point = (point << 6) | (s[i] & 0x3Fu);
    }
    // Example: C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is rejected as
    // overlong. C2 85 decodes to 0x85, a C1 control, and is escaped too.
    bool overlong = point < smallest;
    bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    bool control = point <= 0x9F;  // C1 controls, which some terminals obey
    return overlong || surrogate || control || point > 0x10FFFF ? 0 : length;
}

static void AppendEscapedByte(std::string& out, unsigned char byte)
{
    // Two uppercase hex digits per byte: byte 0x9B becomes the four characters \x9B, shown as text
    // instead of reaching the terminal raw.
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0Fu];
}

std::string PlatformTerminalText(const char* text)
{
    std::string out;
    if (!text) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n;) {
        unsigned char byte = s[i];
        if (byte == '\r' || byte == '\n') {
            out += '\n';
            // A CR LF pair consumes two bytes and gives one line feed. A lone CR also becomes a
            // line feed, so it cannot return the cursor and overwrite the line.
            i += byte == '\r' && i + 1 < n && s[i + 1] == '\n' ? 2 : 1;
        } else if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            out += static_cast<char>(byte);
            ++i;
        } else if (size_t length = byte >= 0x80 ? PrintableSequenceLength(s + i, n - i) : 0; length > 0) {
            out.append(text + i, length);
            i += length;
        } else {
            AppendEscapedByte(out, byte);
            ++i;
        }
    }
    return out;
}

// Writes the whole text to the prompt descriptor; gives up quietly when it cannot.
static void Say(std::string_view text)
{
    while (!text.empty()) {
        ssize_t written = write(OutputDescriptor(), text.data(), text.size());
        // A write interrupted by a signal before writing anything is retried. Any other error, or
        // a zero-byte write, ends the output silently, since a prompt has nowhere to report
        // failure.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        // Writes may be partial, so the loop continues with the unwritten rest.
        text.remove_prefix(static_cast<size_t>(written));
    }
}

// Shows a text of the caller's, made safe, without its trailing line breaks.
static void SayText(const char* text)
{
    // Trailing line breaks are removed so the caller controls what follows: "[Title] " then the
    // text stay on one line, closed by one line feed.
    std::string shown = PlatformTerminalText(text);
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    Say(shown);
}

// Reads one answer line without its line break; nothing at the end of input or on a read error.
static std::optional<std::string> ReadAnswer()
{
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        // Reads one byte at a time so nothing after the line break is taken from the descriptor,
        // leaving later input for later prompts.
        ssize_t got = read(InputDescriptor(), &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        any = true;
        if (c == '\n') break;
        if (line.size() < TERMINAL_LINE_LIMIT) line += c;
    }
    // `any` tells an empty line (Enter alone gives "") apart from end of input with nothing read
    // (nullopt). Callers treat nullopt as closing or cancelling.
    if (!any) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Leading spaces are skipped as well, so "  yes \r" becomes "yes". A line of only spaces gives
    // an empty answer.
    size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : line.substr(start);
}

struct TerminalButton {
    const char* label;  // its first letter, in either case, chooses it
    int32_t answer;
};

struct TerminalButtonSet {
    uint32_t type;
    TerminalButton buttons[3];
    // Entries of buttons in use, 1 to 3.
    int32_t buttonCount;
    int32_t closeAnswer;  // the answer when the box is closed rather than answered
};

// One set per button type. Within each set the labels start with distinct letters, so the first
// letter of an answer picks exactly one button.
static const TerminalButtonSet buttonSets[] = {
    {PLATFORM_MB_OK, {{"OK", PLATFORM_IDOK}}, 1, PLATFORM_IDOK},
    {PLATFORM_MB_OKCANCEL, {{"OK", PLATFORM_IDOK}, {"Cancel", PLATFORM_IDCANCEL}}, 2, PLATFORM_IDCANCEL},
    {PLATFORM_MB_YESNO, {{"Yes", PLATFORM_IDYES}, {"No", PLATFORM_IDNO}}, 2, PLATFORM_IDNO},
    {PLATFORM_MB_YESNOCANCEL,
     {{"Yes", PLATFORM_IDYES}, {"No", PLATFORM_IDNO}, {"Cancel", PLATFORM_IDCANCEL}},
     3,
     PLATFORM_IDCANCEL},
};

static const TerminalButtonSet& ButtonSetOf(uint32_t type)
{
    // Only the type bits of `type` are compared; any other bits are ignored.
    for (const TerminalButtonSet& set : buttonSets)
        if (set.type == (type & PLATFORM_MB_TYPEMASK)) return set;
    // An unknown type falls back to the OK set.
    return buttonSets[0];
}

// The button whose first letter the answer begins with; 0 when none.
static int32_t ButtonOfAnswer(const TerminalButtonSet& set, const std::string& answer)
{
    if (answer.empty()) return 0;
    // Folds ASCII letters only, matching the ASCII labels.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (int32_t i = 0; i < set.buttonCount; ++i)
        if (lower(answer[0]) == lower(set.buttons[i].label[0])) return set.buttons[i].answer;
    return 0;
}

static int32_t AskButtons(const char* text, const char* title, const TerminalButtonSet& set)
{
    // The text is written even without a terminal, so the message still reaches a redirected
    // output.
    Say("[");
    SayText(title);
    Say("] ");
    SayText(text);
    Say("\n");
    // Without a terminal no question is asked, and the answer is the one for closing the box, e.g.
    // No for Yes/No.
    if (!HaveTerminal()) return set.closeAnswer;
    std::string question;
    // Builds e.g. "(Y)es, (N)o, (C)ancel? ": the first letter in parentheses, then the rest of the
    // label.
    for (int32_t i = 0; i < set.buttonCount; ++i) {
        question += i > 0 ? ", (" : "(";
        question += set.buttons[i].label[0];
        question += ')';
        question += set.buttons[i].label + 1;
    }
    question += "? ";
    for (;;) {
        Say(question);
        std::optional<std::string> answer = ReadAnswer();
        if (!answer) return set.closeAnswer;
        // A single OK button accepts any line, even an empty one, as acknowledgement.
        if (set.buttonCount == 1) return set.buttons[0].answer;
        // An empty or unmatched answer repeats the question.
        if (int32_t button = ButtonOfAnswer(set, *answer)) return button;
    }
}

int32_t PlatformTerminalMessageBox(void*, const char* text, const char* title, uint32_t type)
{
    const TerminalButtonSet& set = ButtonSetOf(type);
    // Building strings may throw. The exception must not leave this platform call, so a failure
    // answers as a close.
    try {
        return AskButtons(text, title, set);
    } catch (...) {
        return set.closeAnswer;
    }
}

static bool IsFolder(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static bool Exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Shows the dialog's title, its folder and the pairs of its filter, marking the selected one.
static void ShowDialog(const PlatformOpenFileName& record, const char* defaultTitle)
{
    SayText(record.lpstrTitle && record.lpstrTitle[0] ? record.lpstrTitle : defaultTitle);
    Say("\n");
    if (record.lpstrInitialDir && record.lpstrInitialDir[0]) {
        Say("  Folder: ");
        SayText(record.lpstrInitialDir);
        Say("\n");
    }
    // The filter is a run of zero-terminated texts: description, pattern, and so on, ending with
    // an empty text. "Text", "*.txt", "" shows one line, starred when nFilterIndex is 1.
    const char* pair = record.lpstrFilter;
    for (uint32_t index = 1; pair && pair[0]; ++index) {
        const char* pattern = pair + std::strlen(pair) + 1;
        Say(index == record.nFilterIndex ? "  Type: * " : "  Type:   ");
        SayText(pair);
        Say("\n");
        // A description without a pattern ends the list instead of stepping past the closing empty
        // text.
        if (!pattern[0]) break;
        pair = pattern + std::strlen(pattern) + 1;
    }
    if (record.lpstrFile && record.lpstrFile[0]) {
        Say("  Proposed name: ");
        SayText(record.lpstrFile);
        Say("\n");
    }
}

// The answer as a full path: relative answers are taken in the dialog's folder, or the current one.
static std::string FullPathOf(const std::string& answer, const PlatformOpenFileName& record)
{
    // Only called with a non-empty answer; AskPath returns earlier on an empty one.
    if (answer[0] == '/') return answer;
    std::string folder;
    if (record.lpstrInitialDir && record.lpstrInitialDir[0]) {
        folder = record.lpstrInitialDir;
    } else {
        char here[4096];
        // If getcwd fails, the folder stays empty and the answer comes back unchanged, still
        // relative.
        if (getcwd(here, sizeof here)) folder = here;
    }
    // Example: folder "/home" and answer "a.txt" give "/home/a.txt".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + answer;
}

// Appends the default extension to a chosen name that has none.
static void AddDefaultExtension(std::string& path, const PlatformOpenFileName& record)
{
    if (!record.lpstrDefExt || !record.lpstrDefExt[0]) return;
    // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so the whole path is the
    // name. Only a dot in the name counts: "/a.b/c" with extension "txt" becomes "/a.b/c.txt".
    size_t nameStart = path.rfind('/') + 1;
    if (path.find('.', nameStart) == std::string::npos) path += '.' + std::string(record.lpstrDefExt);
}

// Asks yes or no; the end of input counts as no.
static bool AskYes(const std::string& question)
{
    for (;;) {
        Say(question);
        std::optional<std::string> answer = ReadAnswer();
        if (!answer) return false;
        // Only the first letter matters; any other answer asks again.
        if (!answer->empty() && (answer->front() == 'y' || answer->front() == 'Y')) return true;
        if (!answer->empty() && (answer->front() == 'n' || answer->front() == 'N')) return false;
    }
}

// Asks for a path until one meets the dialog's flags; nothing when the user cancels.
static std::optional<std::string> AskPath(const PlatformOpenFileName& record)
{
    for (;;) {
        Say("File name (empty to cancel): ");
        std::optional<std::string> answer = ReadAnswer();
        // End of input and an empty line both cancel.
        if (!answer || answer->empty()) return std::nullopt;
        std::string path = FullPathOf(*answer, record);
        AddDefaultExtension(path, record);
        // The folder part keeps its slash, e.g. "/tmp/" for "/tmp/a.txt".
        std::string folder = path.substr(0, path.rfind('/') + 1);
        // Checks run in order. The first one that fails prints its reason, and the loop asks
        // again.
        if ((record.Flags & PLATFORM_OFN_PATHMUSTEXIST) && !IsFolder(folder)) {
            Say("The folder does not exist.\n");
        } else if ((record.Flags & PLATFORM_OFN_FILEMUSTEXIST) && !Exists(path)) {
            Say("The file does not exist.\n");
        } else if (IsFolder(path)) {
            Say("That is a folder.\n");
        } else if (!(record.Flags & PLATFORM_OFN_OVERWRITEPROMPT) || !Exists(path) ||
                   AskYes(PlatformTerminalText(path.c_str()) +
                          " already exists. Replace it? (y)es, (n)o? ")) {
            return path;
        }
    }
}

// Stores the chosen path into the record as the system's dialogs do; 0 with an extended error when
// it does not fit (its first two bytes then hold the size needed).
static int32_t StoreChoice(PlatformOpenFileName& record, const std::string& path)
{
    // The terminating zero must fit too, hence >=. Example: "/tmp/a.txt" (10 bytes) with nMaxFile
    // 8 needs 11, stored as bytes 11 and 0. The needed size saturates at 0xFFFF to fit two bytes.
    if (path.size() >= record.nMaxFile) {
        size_t needed = path.size() + 1 > 0xFFFF ? 0xFFFF : path.size() + 1;
        if (record.nMaxFile >= 2) {
            record.lpstrFile[0] = static_cast<char>(needed & 0xFFu);
            record.lpstrFile[1] = static_cast<char>(needed >> 8);
        }
        lastDialogError = PLATFORM_FNERR_BUFFERTOOSMALL;
        return 0;
    }
    std::memcpy(record.lpstrFile, path.c_str(), path.size() + 1);
    // Example: for "/tmp/a.txt", nameStart is 5 and dot is 6, so nFileOffset is 5 and
    // nFileExtension is 7. A dot only in a folder, as in "/a.b/c", gives dot < nameStart and no
    // extension.
    size_t nameStart = path.rfind('/') + 1;
    size_t dot = path.rfind('.');
    // The offsets are 16-bit fields: a larger name start is clamped, and an extension beyond
    // 0xFFFF is reported as none.
    record.nFileOffset = static_cast<uint16_t>(nameStart > 0xFFFF ? 0xFFFF : nameStart);
    bool hasExtension = dot != std::string::npos && dot >= nameStart && dot + 1 <= 0xFFFF;
    record.nFileExtension = static_cast<uint16_t>(hasExtension ? dot + 1 : 0);
    return 1;
}

static int32_t RunDialog(PlatformOpenFileName* record, const char* defaultTitle)
{
    // Reset first, so a cancel leaves 0 and callers can tell it from a failure.
    lastDialogError = 0;
    // The size must match exactly, so a record of another layout is rejected before any later
    // field is read.
    if (!record || record->lStructSize != PLATFORM_OPEN_FILE_NAME_SIZE) {
        lastDialogError = PLATFORM_CDERR_STRUCTSIZE;
        return 0;
    }
    if (!record->lpstrFile || record->nMaxFile == 0) {
        lastDialogError = PLATFORM_CDERR_INITIALIZATION;
        return 0;
    }
    // No terminal counts as a plain cancel: 0 returned, error 0.
    if (!HaveTerminal()) return 0;
    try {
        ShowDialog(*record, defaultTitle);
        std::optional<std::string> path = AskPath(*record);
        // A cancel returns 0 with the error still 0. Only StoreChoice can set the buffer error
        // here.
        return path ? StoreChoice(*record, *path) : 0;
    } catch (...) {
        // Exceptions while prompting, such as failed allocations, are reported as an
        // initialisation error.
        lastDialogError = PLATFORM_CDERR_INITIALIZATION;
        return 0;
    }
}

static int32_t TerminalOpenFileName(PlatformOpenFileName* record) { return RunDialog(record, "Open"); }

static int32_t TerminalSaveFileName(PlatformOpenFileName* record) { return RunDialog(record, "Save As"); }

static uint32_t TerminalExtendedError() { return lastDialogError; }

// No windows exist here: no parent, and each window call returns 0 without touching its record.
static void* TerminalParent(void*) { return nullptr; }

static int32_t TerminalWindowRect(void*, PlatformRect*) { return 0; }

static int32_t TerminalWindowPlacement(void*, PlatformWindowPlacement*) { return 0; }

static int32_t TerminalSetWindowPlacement(void*, const PlatformWindowPlacement*) { return 0; }

// A trap signal stops the process in a debugger, or ends it without one, as the system's break does.
static void TerminalDebugBreak() { (void)std::raise(SIGTRAP); }

const PlatformUserInterface& PlatformTerminalUserInterface()
{
    // Positional aggregate initialisation: the order must follow the fields of
    // PlatformUserInterface. Built once on first call, the object lives for the whole program, so
    // the returned reference stays valid.
    static const PlatformUserInterface terminal = {
        TerminalOpenFileName, TerminalSaveFileName,    TerminalExtendedError,      TerminalParent,
        TerminalWindowRect,   TerminalWindowPlacement, TerminalSetWindowPlacement, TerminalDebugBreak,
    };
    return terminal;
}
