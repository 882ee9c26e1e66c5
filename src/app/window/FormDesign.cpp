/*
 * Builds the design captions from the form's control table and fixed command texts, once, on the
 * first call.
 */
#include "app/window/FormDesign.h"

namespace kestrio {

const TMainCaptions& DesignCaptions()
{
    // The entries follow the field order of TMainCaptions, so reordering either side moves a
    // caption to another field.
    static const TMainCaptions captions{
        std::string(FormControl(TFormItem::lInstalledVersion).FCaption),
        std::string(FormControl(TFormItem::chkRemove).FCaption),
        std::string(FormControl(TFormItem::bProcess).FCaption), // bound to actInstall
        "Remove Autogen Library",
        "Update Autogen Library",
        "Update Library Installer",
        std::string(FormControl(TFormItem::chkAutoUpdate).FCaption), // bound to actScheduler
    };
    return captions;
}

} // namespace kestrio
