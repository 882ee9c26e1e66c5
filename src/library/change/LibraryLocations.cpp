/*
 * Builds the fixed paths from two OS known folders, the profile and Documents: the add-ons folder
 * below Documents, the library's home folder inside it with its add-on.xml, and the merger's data
 * folder beside the home folder.
 */
#include "library/change/LibraryLocations.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"

namespace kestrio {

LibraryLocations LibraryLocations::Current()
{
    LibraryLocations locations;
    locations.userHome = GetKnownFolderPath(ProfileFolderId);
    locations.documents = GetKnownFolderPath(DocumentsFolderId);
    locations.addonsFolder = locations.documents / AddonsFolderName;
    locations.homeFolder = locations.addonsFolder / LibraryName;
    locations.addonXml = locations.homeFolder / AddonXmlFileName;
    locations.mergerDataFolder = locations.addonsFolder / MergerDataFolderName;
    return locations;
}

} // namespace kestrio
