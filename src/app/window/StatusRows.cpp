/*
 * Holds one constant row of control states for each installer status after sInit, and applies a
 * row to the view in a fixed order. StatusRowOf maps a status to its row by its position.
 * ApplyStatusRow turns each column into a view call and skips the columns a row marks to be left
 * as they are.
 */
#include "app/window/StatusRows.h"

#include "app/window/MessageCatalogue.h"

#include <array>
#include <string>

namespace kestrio {
namespace {

constexpr bool on = true;
constexpr bool off = false;
// Filler for rows that do not bind; ApplyStatusRow reads FCommand only for TBinding::Bind, so this
// value never reaches the view.
constexpr TCommand noCommand = TCommand::actInstall;

// Indexed by status; sInit has no row. Columns: path, Browse, main button caption, its state,
// its command, remove box unchecked, its state, automatic-updates box, version field disabled.
constexpr std::array<TStatusRow, 6> Rows{{
    /* sInstalled    */ {off, off, "", off, TBinding::Unbind, noCommand, false, on, on, false},
    /* sNotInstalled */ {on, on, "ids_installlibrary", on, TBinding::Bind, TCommand::actInstall, true, off, on, false},
    /* sRemovable    */ {off, off, "ids_removelibrary", on, TBinding::Bind, TCommand::actRemove, false, on, on, false},
    /* sLibUpdateble */ {off, off, "ids_updatelibrary", on, TBinding::Bind, TCommand::actUpdateLib, false, on, on, false},
    /* sAppUpdateble */ {off, off, "ids_updatecenter", on, TBinding::Bind, TCommand::actUpdateApp, false, on, on, false},
    /* sChecking     */ {off, off, "", off, TBinding::Leave, noCommand, false, off, off, true},
}};

} // namespace

const TStatusRow* StatusRowOf(TInstallerStatus status)
{
    if (status == sInit || status > sChecking)
        return nullptr;
    // The minus one maps the first status after sInit, sInstalled, to Rows[0], as the row comments
    // order them; anything above sChecking was refused above.
    return &Rows[static_cast<std::size_t>(status) - 1];
}

void ApplyStatusRow(const TStatusRow& row, TMainView& view)
{
    view.SetEnabled(TControl::eAutogenLibPath, row.FPathEnabled);
    view.SetEnabled(TControl::bBrowse, row.FBrowseEnabled);
    // An empty key keeps the current caption, as the sInstalled and sChecking rows do.
    if (!row.FProcessCaptionKey.empty())
        view.SetProcessCaption(MessageText(row.FProcessCaptionKey));
    view.SetEnabled(TControl::bProcess, row.FProcessEnabled);
    if (row.FBinding == TBinding::Unbind)
        view.BindProcessCommand(std::nullopt);
    else if (row.FBinding == TBinding::Bind)
        view.BindProcessCommand(row.FCommand);
    // The box is unchecked through SetChecked, which never calls the presenter back, so applying a
    // row raises no chkRemove click.
    if (row.FUncheckRemove)
        view.SetChecked(TControl::chkRemove, false);
    view.SetEnabled(TControl::chkRemove, row.FRemoveEnabled);
    view.SetEnabled(TControl::chkAutoUpdate, row.FUpdatesEnabled);
    // This column can only disable the field; no row re-enables it here, and only the sChecking
    // row sets it.
    if (row.FDisableVersion)
        view.SetEnabled(TControl::eInstalledVersion, false);
}

} // namespace kestrio
