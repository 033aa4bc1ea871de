// The stand-in host's data folders: a tree under root, each folder holding waves, numeric
// variables (real or complex), string variables and sub-folders; one folder is current.
// Waves, variables and strings share one name space per folder, sub-folders have their own
// (see host/host_names.h for the rules). Lookups are hash-map finds on a case-folded key.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "waves/wave_header.h"

enum : int32_t {
    HOST_OBJECT_WAVE = 1,
    HOST_OBJECT_NUMERIC_VARIABLE = 3,
    HOST_OBJECT_STRING_VARIABLE = 4,
    HOST_OBJECT_DATA_FOLDER = 11,
};

enum : int32_t {
    HOST_ERR_NO_SUCH_FOLDER = 9040,  // the handle is not a live data folder of this host
    HOST_ERR_NO_SUCH_OBJECT = 9041,  // the folder holds no object of that name
    HOST_ERR_OBJECT_KIND = 9042,     // an object of that name exists, of another kind
    HOST_ERR_ROOT_FOLDER = 9043,     // root cannot be killed, moved or renamed
    HOST_ERR_FOLDER_IN_USE = 9044,   // the folder is current or holds the current folder
};

// A wave, variable or string in a folder.
struct HostObject {
    int32_t kind = 0;
    std::string name;  // as given when made
    WaveHandle wave = nullptr;
    bool complex = false;  // numeric variables: real or complex
    double real = 0;
    double imaginary = 0;
    std::string text;      // string variables
    int32_t typeWord = 0;  // the type word the variable was made with
};

struct HostFolder {
    std::string name;
    HostFolder* parent = nullptr;
    std::unordered_map<std::string, HostObject> objects;                   // folded name → object
    std::unordered_map<std::string, std::unique_ptr<HostFolder>> folders;  // folded name → sub-folder
    std::vector<std::string> order;  // folded object names in the order they were made
    int32_t holds = 0;               // references taken with message 228 and not yet released
};

// The case-folded key of a name: ASCII letters in lower case, every other byte unchanged.
std::string HostNameKey(std::string_view name);

HostFolder* HostRootFolder();
HostFolder* HostCurrentFolder();
void HostSetCurrentFolder(HostFolder* folder);
// The folder a handle names: null stands for the current folder; anything that is not a live
// folder of this host gives null.
HostFolder* HostFolderFromHandle(DataFolderHandle handle);
inline DataFolderHandle HostFolderHandle(HostFolder* folder) { return folder; }

// Adds a sub-folder under a name the caller has checked (host/host_folder_changes.h checks it).
HostFolder* HostAddFolder(HostFolder* parent, std::string_view name);
HostFolder* HostChildFolder(HostFolder* parent, std::string_view name);
// Takes a folder other than root, and all under it, out of the tree. The blocks of its waves are
// the caller's to free first (host/host_folder_changes.h does).
void HostRemoveFolder(HostFolder* folder);
// "root:a:b:"; the folder at such a path ("root:a:b", or ":a:b" from the current folder).
std::string HostFolderPath(const HostFolder* folder);
HostFolder* HostFolderAtPath(std::string_view path);

// Objects of a folder (waves, variables, strings).
HostObject* HostFindObject(HostFolder* folder, std::string_view name);
// Adds an object of the kind; null when the name is taken in the folder.
HostObject* HostAddObject(HostFolder* folder, std::string_view name, int32_t kind);
void HostRemoveObject(HostFolder* folder, std::string_view name);
// 0 with the kind when the folder holds an object or a sub-folder of that name (objects first).
int32_t HostLookUpName(HostFolder* folder, std::string_view name, int32_t* kind);

// Forgets every folder but an empty root, which becomes current (called by HostReset).
void HostResetFolders();
