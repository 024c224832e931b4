/*
 * Builds the report's HTML as separate strings that form a page only when written in sequence. The
 * functions keep no state, so the caller is responsible for order and pairing: projectBlock opens
 * the body element that footer closes, and each documentBlockStart needs its documentBlockEnd,
 * even when the document has no readable body. Names and the date pass through HtmlWriter::escaped
 * before they are joined to the markup.
 */
#include "activity/ReportFragments.h"

#include "richview/HtmlWriter.h"

namespace ReportFragments {

// The declared charset has to agree with the UTF-8 bytes ProjectReportWriter writes. The style
// rule removes the browser's default gaps above and below paragraphs.
QString header()
{
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
                          "<title>Report</title><style type=\"text/css\">P{margin-top: 0; margin-bottom: 0;}</style>"
                          "</head>");
}

QString projectBlock(const QString& projectName, const QString& date)
{
    return QStringLiteral(
               "<!-- ---Project-------------------------------------------------------------------------------------->"
               "<body>"
               "<p><table style=\"width: 623px; height: 87px;\" id=\"Table6\" cellspacing=\"0\" cellpadding=\"0\" "
               "border=\"0\">"
               "<tbody>"
               "<tr style=\"color: rgb(0, 0, 0);\"><td><big><big><big><strong>") +
           HtmlWriter::escaped(projectName) +
           QStringLiteral("</strong></big></big></big></td></tr><tr style=\"color: rgb(0, 0, 0);\"><td><big><big>"
                          "<strong><font size=\"2\"><big><big><big><big><strong><font size=\"2\"><big><big>") +
           HtmlWriter::escaped(date) +
           QStringLiteral("</big></big></font></strong></big></big></big></big></font></strong></big></big></td></tr>"
                          "</tbody></table></p><br>");
}

// Closes every element it opens, so it may be followed by documents or by another category. An
// empty name still yields the ruled heading.
QString categoryBlock(const QString& catagoryName)
{
    return QStringLiteral(
               "<!-- ---CATAGORY-------------------------------------------------------------------------------------->"
               "<div style=\"border-style: none none solid; border-color: -moz-use-text-color -moz-use-text-color "
               "windowtext; border-width: medium medium 1pt; padding: 0in 0in 1pt;\">"
               "<big><strong><font color=\"black\" size=\"4\"><big><br><span style=\"font-size: 18pt; color: "
               "blue;\">") +
           HtmlWriter::escaped(catagoryName) + QStringLiteral("<br></span></big></font></strong></big></div><br>");
}

QString documentBlockStart(int level, const QString& documentName)
{
    QString out =
        QStringLiteral("<!-- ----Document-Loop Within Category ------------------------------------------------->"
                       "<table id=\"Table1\">"
                       "<tbody><tr>");
    // Indents by empty cells, one fewer than the level: a document at level 2 gets one cell, a
    // sub-document at level 4 gets three. The name and the body then share the next cell.
    for (int i = 0; i < level - 1; ++i)
        out += QLatin1String("<td>&nbsp;&nbsp;</td>");
    out += QStringLiteral("<td><font style=\"text-decoration: underline;\" color=\"Black\" size=\"4\"><strong>");
    out += HtmlWriter::escaped(documentName);
    out += QStringLiteral("</strong></font><br><div>");
    return out;
}

// Closes the division, cell, row and table left open by documentBlockStart; without it the next
// document would be nested inside this one's cell.
QString documentBlockEnd()
{
    return QStringLiteral("</div></td></tr><br></tbody></table>");
}

QString footer()
{
    return QStringLiteral("</p></body></html>");
}
} // namespace ReportFragments
