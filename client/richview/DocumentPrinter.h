#pragma once
// Paginates a document onto a printer's paper and prints it: the body only (no header, footer or
// page number), with margins of 20 mm on every side by default. Reports progress while paginating
// and while sending pages to the printer.

#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <memory>

class QPrinter;
class QTextDocument;
class RichEditor;

class DocumentPrinter : public QObject {
    Q_OBJECT
public:
    enum class Step { Starting, PageDone, Finished };
    Q_ENUM(Step)

    explicit DocumentPrinter(QObject* parent = nullptr);
    ~DocumentPrinter() override;

    // Millimetres from each paper edge.
    void setMargins(const QMarginsF& millimetres) { m_margins = millimetres; }
    QMarginsF margins() const { return m_margins; }

    // Takes a copy of the document as it is now; later edits need another call. Forgets any pagination.
    void setSource(const RichEditor* editor);
    void setSource(const QTextDocument* doc);

    // Paginates the source for the printer's paper and resolution; emits formatting(). Answers the
    // page count (0 without a source).
    int formatPages(QPrinter* printer);
    int pageCount() const { return m_pageCount; }

    // Prints every page, or pages first..last (1-based, clamped to the document), as a job with the
    // given title, `copies` times, collated or not. Paginates again first if the printer's paper
    // differs from the last pagination. Emits sendingToPrinter(). False when nothing could be printed.
    bool print(QPrinter* printer, const QString& title, int copies = 1, bool collate = true);
    bool printPages(QPrinter* printer, int firstPage, int lastPage, const QString& title, int copies = 1,
                    bool collate = true);

signals:
    // pagesDone: the pages completed so far.
    void formatting(int pagesDone, DocumentPrinter::Step step);
    void sendingToPrinter(int pagesDone, DocumentPrinter::Step step);

private:
    bool formattedFor(QPrinter* printer) const;

    QMarginsF m_margins{20, 20, 20, 20};
    std::unique_ptr<QTextDocument> m_source;
    QImage m_layoutDevice;                  // what m_pages is laid out on
    std::unique_ptr<QTextDocument> m_pages; // the source laid out for the printer
    QRectF m_paper;                         // device pixels the pagination was made for
    int m_resolution = 0;
    int m_pageCount = 0;
};
