#pragma once
// The installer's errors: a failed file or database step. The handler stops where it stands and the
// text goes to the error box.

#include <QString>
#include <stdexcept>

class InstallError : public std::runtime_error {
public:
    explicit InstallError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};
