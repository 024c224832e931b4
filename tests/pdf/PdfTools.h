#pragma once
// Reading a PDF back with tools that share no code with the program: poppler-utils and qpdf.

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace PdfTools {

// The tool's standard output; a failed check when it cannot run or fails.
inline QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTest::qFail(qPrintable(program + " failed: " + p.readAllStandardError()), __FILE__, __LINE__);
        return {};
    }
    return p.readAllStandardOutput();
}

inline int pageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(run("pdfinfo", {pdf}));
    return QRegularExpression(R"(Pages:\s+(\d+))").match(info).captured(1).toInt();
}

// The text of pages first..last (1-based; 0 for all), in reading order.
inline QString text(const QString& pdf, int first = 0, int last = 0, bool layout = false)
{
    QStringList args;
    if (first > 0)
        args << "-f" << QString::number(first) << "-l" << QString::number(last > 0 ? last : first);
    if (layout)
        args << "-layout";
    args << pdf << "-";
    return QString::fromUtf8(run("pdftotext", args));
}

// The text inside an area of a page, in points from the page's top left.
inline QString textIn(const QString& pdf, int page, const QRectF& points)
{
    return QString::fromUtf8(
               run("pdftotext",
                   {"-f", QString::number(page), "-l", QString::number(page), "-r", "72", "-x",
                    QString::number(qFloor(points.x())), "-y", QString::number(qFloor(points.y())), "-W",
                    QString::number(qCeil(points.width())), "-H", QString::number(qCeil(points.height())), pdf, "-"}))
        .simplified();
}

// The boxes of a page's words, in points from its top left.
inline QList<QPair<QString, QRectF>> words(const QString& pdf, int page)
{
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<QPair<QString, QRectF>> out;
    const QString html = QString::fromUtf8(
        run("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"}));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return out;
}

// A page drawn at `dpi`.
inline QImage render(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                     "-singlefile", pdf, base});
    return QImage(base + ".png");
}

// Every font with whether it is embedded.
inline QList<QPair<QString, bool>> fonts(const QString& pdf)
{
    QList<QPair<QString, bool>> out;
    const QStringList lines = QString::fromUtf8(run("pdffonts", {pdf})).split('\n', Qt::SkipEmptyParts);
    // name, type (one or two words), encoding, emb, sub, uni, object ID: read from the right.
    for (const QString& line : lines.mid(2)) {
        const QStringList cols = line.simplified().split(' ');
        if (cols.size() >= 7)
            out.append({cols.first(), cols[cols.size() - 5] == "yes"});
    }
    return out;
}

struct Image {
    int page = 0;
    int width = 0, height = 0;                         // pixels of the picture
    double xPpi = 0, yPpi = 0;                         // pixels per inch as drawn
    double drawnWidth() const { return width / xPpi; } // inches
    double drawnHeight() const { return height / yPpi; }
};

inline QList<Image> images(const QString& pdf)
{
    QList<Image> out;
    const QStringList lines = QString::fromUtf8(run("pdfimages", {"-list", pdf})).split('\n', Qt::SkipEmptyParts);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (const QString& line : lines.mid(2)) {
        const QStringList c = line.simplified().split(' ');
        if (c.size() >= 14 && c[2] == "image")
            out.append(Image{c[0].toInt(), c[3].toInt(), c[4].toInt(), c[12].toDouble(), c[13].toDouble()});
    }
    return out;
}

// qpdf's description of the file: pages, outlines and every object.
inline QJsonObject json(const QString& pdf)
{
    return QJsonDocument::fromJson(run("qpdf", {"--json=2", pdf})).object();
}

// An object's dictionary or array from the description, by its reference ("12 0 R").
inline QJsonValue object(const QJsonObject& description, const QString& reference)
{
    return description["qpdf"].toArray().at(1).toObject()["obj:" + reference].toObject()["value"];
}

// The value itself, or the object it refers to.
inline QJsonValue resolved(const QJsonObject& description, const QJsonValue& value)
{
    static const QRegularExpression reference(R"(^\d+ \d+ R$)");
    return value.isString() && reference.match(value.toString()).hasMatch() ? object(description, value.toString())
                                                                            : value;
}

// The pages' references, first page first.
inline QStringList pageObjects(const QJsonObject& description)
{
    QStringList out;
    for (const QJsonValue& page : description["pages"].toArray())
        out << page.toObject()["object"].toString();
    return out;
}

} // namespace PdfTools
