// update.exe: finishes a self-update of the installer. It writes nothing and always ends with 0.

#include "Updater.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"

#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    try {
        const bool unattended = argc > 1 && std::string_view(argv[1]) == kestrio::UnattendedArgument;
        kestrio::updater::RunUpdater(kestrio::RunningExecutablePath().parent_path(), unattended);
    } catch (const std::exception&) {
        // nobody reads the updater's output: the installer's next start shows what it finds
    }
    return 0;
}
