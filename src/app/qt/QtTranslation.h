#pragma once

// Qt's own texts (the standard dialogs' labels and buttons) in the catalogue's language, for as
// long as the object lives.

#include <QTranslator>

namespace kestrio {

class TQtTranslation {
public:
    // langId as the message catalogue names languages; English needs nothing loaded.
    explicit TQtTranslation(int langId);
    ~TQtTranslation();
    TQtTranslation(const TQtTranslation&) = delete;
    TQtTranslation& operator=(const TQtTranslation&) = delete;

private:
    QTranslator FTranslator;
    bool FInstalled = false;
};

} // namespace kestrio
