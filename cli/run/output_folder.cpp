// Making the output folder, taking it for the run, and removing it again when a run leaves nothing in it.
#include "cli/run/output_folder.h"

#include <cstdio>
#include <filesystem>

#include "cli/output/output_file.h"
#include "cli/run/exit_codes.h"

// created is cleared at once, so on every failure the caller holds no folders to remove.
int32_t MakeOutputFolder(const std::string& folder, std::vector<std::string>* created, std::string* message)
{
    created->clear();
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(folder, error);
    if (error) {
        *message = "output folder " + folder + ": " + error.message();
        return EXITCODE_OUTPUT;
    }
    // Note which folders are missing now, outermost first, so a failed run can take them away again.
    std::vector<std::string> missing;
    // Walks up from the absolute path while each folder is missing, and stops at the root, whose
    // parent is itself. For /data/out/run with only /data present, missing becomes [/data/out,
    // /data/out/run].
    for (std::filesystem::path at = path; !at.empty() && !std::filesystem::exists(at, error);
         at = at.parent_path()) {
        missing.insert(missing.begin(), at.string());
        if (at == at.parent_path()) break;
    }
    std::filesystem::create_directories(path, error);
    // The is_directory check catches a file that already stands at the path. In that case
    // create_directories reports no error, but no folder was made.
    if (error || !std::filesystem::is_directory(path)) {
        // Whatever part of the chain was made before the failure is taken away again, using the
        // same list.
        RemoveCreatedFolders(missing);
        *message = "output folder " + folder + " cannot be made: " +
                   (error ? error.message() : std::string("a file of that name is in the way"));
        return EXITCODE_OUTPUT;
    }
    *created = missing;
    return EXITCODE_OK;
}

int32_t OpenResultFolder(const std::string& folder, std::string* message)
{
    std::vector<std::string> removed;
    if (OpenOutputFolder(folder, &removed, message) != 0) return EXITCODE_OUTPUT;
    if (!removed.empty()) {
        std::fprintf(stderr, "drevlin-flow: removed %zu partial file%s left in %s by an interrupted run\n",
                     removed.size(), removed.size() == 1 ? "" : "s", folder.c_str());
    }
    return EXITCODE_OK;
}

void RemoveCreatedFolders(const std::vector<std::string>& created)
{
    // The innermost folder's idle lock goes first, so that it alone does not keep the folder from
    // counting as empty.
    if (!created.empty()) RemoveIdleFolderLock(created.back());
    // Works from the innermost folder outward and stops at the first one that is not empty or
    // cannot be read, since none of its parents can be empty then.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::error_code error;
        if (!std::filesystem::is_empty(*it, error) || error) return;
        std::filesystem::remove(*it, error);
    }
}
