#pragma once

// For the window tests only (Qt): the window's controls as a user finds them.

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace ostrelu::testing {

// The button under `root` that shows `text`, or null.
inline QPushButton* button(QWidget& root, const QString& text) {
    for (auto* b : root.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace ostrelu::testing
