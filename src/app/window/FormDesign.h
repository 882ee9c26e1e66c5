#pragma once

// The main window's form as it was designed, read by both views and by the message catalogue:
// each control's box in design units (pixels at 96 dpi, from the client area's top left), its
// font, its design-time caption, and the tab order.

#include "app/window/WindowCaptions.h"

#include <array>
#include <string_view>

namespace kestrio {

struct TFormBox {
    int FX, FY, FWidth, FHeight;
};

// Tahoma, height in design units.
struct TFormFont {
    int FHeight;
    bool FBold;

    friend constexpr bool operator==(const TFormFont&, const TFormFont&) = default;
};

enum class TFormItem {
    eAutogenLibPath,
    bBrowse,
    bProcess,
    chkRemove,
    eInstalledVersion,
    chkAutoUpdate,
    pForMemo,
    mMessage,
    prbDownload,
    imgasLogo,
    lLogo,
    lInstalledVersion,
};

struct TFormControl {
    TFormItem FItem;
    const char* FName;
    TFormBox FBox;
    TFormFont FFont;
    std::string_view FCaption; // empty: none, or a text the program sets
    bool FTabStop;
};

inline constexpr int FormClientWidth = 528;
inline constexpr int FormClientHeight = 326;
inline constexpr std::string_view FormTitle = "Kestrio Autogen Installer";
inline constexpr TFormFont FormFont{13, false};

// The message area and the panel that frames it.
inline constexpr TFormBox FormMemoBox{80, 152, 369, 97};

// In tab order; the controls that take no focus follow.
inline constexpr auto FormControls = std::to_array<TFormControl>({
    {TFormItem::eAutogenLibPath, "eAutogenLibPath", {8, 88, 457, 24}, FormFont, "", true},
    {TFormItem::bBrowse, "bBrowse", {471, 88, 49, 25}, FormFont, "...", true},
    {TFormItem::bProcess, "bProcess", {269, 292, 251, 25}, FormFont, "Install Autogen Library", true},
    {TFormItem::chkRemove, "chkRemove", {158, 128, 213, 18}, FormFont, "Remove Kestrio Autogen Library", true},
    {TFormItem::eInstalledVersion, "eInstalledVersion", {471, 58, 49, 24}, {13, true}, "", true},
    {TFormItem::chkAutoUpdate, "chkAutoUpdate", {8, 299, 187, 18}, FormFont, "Install updates automatically", true},
    {TFormItem::pForMemo, "pForMemo", FormMemoBox, FormFont, "", false},
    // Fills its panel inside the panel's edge.
    {TFormItem::mMessage, "mMessage", FormMemoBox, {19, false}, "", false},
    {TFormItem::prbDownload, "prbDownload", {8, 258, 512, 26}, FormFont, "", false},
    {TFormItem::imgasLogo, "imgasLogo", {8, 8, 97, 65}, FormFont, "", false},
    {TFormItem::lLogo, "lLogo", {114, 8, 316, 30}, {25, true}, "Autogen Library Installer", false},
    {TFormItem::lInstalledVersion, "lInstalledVersion", {374, 61, 91, 16}, FormFont, "Library Version:", false},
});

constexpr const TFormControl& FormControl(TFormItem item)
{
    for (const TFormControl& control : FormControls)
        if (control.FItem == item)
            return control;
    return FormControls.front();
}

// The captions a translation replaces, as designed: the controls' own and the commands'.
const TMainCaptions& DesignCaptions();

} // namespace kestrio
