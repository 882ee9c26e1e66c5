#pragma once

// Texts cross into Qt as UTF-8, with the product's CR LF line breaks made plain ones.

#include <QString>

#include <string_view>

namespace kestrio {

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace kestrio
