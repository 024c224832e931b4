/*
 * Lays out an outline in parallel. split() picks the node where each part starts; layOut() starts
 * one thread per part and itself stays on the calling thread to fetch bodies, fill the parts'
 * queues and report progress. Each thread runs layOutPart(), which takes bodies from its own queue
 * in outline order and writes its own PDF into memory. One mutex guards the queues and the
 * counters, and one condition variable announces changes in both directions. Once the threads are
 * joined, the results are put together in part order.
 */
#include "pdf/PdfParts.h"

#include "pdf/PdfFlow.h"
#include "pdf/PdfSections.h"
#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"

#include <QBuffer>
#include <QTextDocument>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <memory>

namespace PdfParts {

namespace {
// Bodies waiting for a part: enough that it need not wait, few enough to keep memory small.
constexpr size_t Queued = 4;

// The queue is what both sides change while the threads run, so it needs the mutex. `fed` belongs
// to the calling thread; content, headings, pages and error are written by the part's thread and
// read after the join. `end` is one past the last node.
struct Part {
    int first = 0, end = 0; // nodes
    int firstDocument = 0;  // of all documents
    int documents = 0;
    int fed = 0; // documents handed to the queue so far
    std::deque<PdfParts::Body> queue;
    QByteArray content;
    QList<PdfMarks::Heading> headings; // pages counted within the part
    int pages = 0;
    std::exception_ptr error;
};

// `done` counts documents, not categories; `finished` counts threads that have ended, whether by
// success, error or stop.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    int finished = 0;
    bool stop = false;
};

// The body of a document, or the line that says why it cannot be shown.
void fill(QTextDocument* doc, PdfParts::Body& item)
{
    QString why = item.reason;
    if (item.bytes && item.bytes->isEmpty())
        return; // an empty stored value is an empty document, as the editor shows it
    ::Body body;
    if (item.bytes && BodyReader::read(*item.bytes, body, &why)) {
        item.bytes.reset();
        // Every body starts from the program's own styles: one body's must not restyle the next.
        StyleSheet sheet = StyleSheet::createDefault();
        BodyDocument::load(body, sheet, doc);
        return;
    }
    PdfSections::setUnreadable(doc, why);
}

// Runs on the part's thread. No exception may leave it, so an error is kept in the part for
// layOut() to rethrow. A stop leaves the loop early; what was laid out until then is dropped by
// layOut().
void layOutPart(Part& part, Shared& shared, const QList<Node>& outline, const PdfPage::Geometry& geometry,
                const QString& title)
{
    try {
        // Declared before the flow, so it outlives the flow that writes to it.
        QBuffer buffer(&part.content);
        buffer.open(QIODevice::WriteOnly);
        PdfFlow flow(&buffer, geometry, title);
        for (int i = part.first; i < part.end; ++i) {
            const Node& node = outline[i];
            QTextDocument doc;
            PdfFlow::prepare(&doc, geometry);
            QString note;
            if (node.depth >= 2) {
                PdfParts::Body item;
                {
                    std::unique_lock lock(shared.mutex);
                    // Without `stop` in the condition, a part with an empty queue would wait
                    // forever after a cancel.
                    shared.changed.wait(lock, [&] { return !part.queue.empty() || shared.stop; });
                    if (shared.stop)
                        break;
                    item = std::move(part.queue.front());
                    part.queue.pop_front();
                }
                // A place in the queue is free. All waiters are woken because they share one
                // condition variable: a single wake-up could reach another part instead of the
                // feeding thread.
                shared.changed.notify_all();
                fill(&doc, item);
                note = item.note;
            }
            // Must follow fill(): setUnreadable() clears the document and would take the heading
            // with it.
            PdfSections::insertHeading(&doc, node.depth, node.title, note);
            const PdfFlow::Place place = flow.add(&doc, node.depth <= 1);
            part.headings.append(PdfMarks::Heading{node.depth, node.title, place.page, place.y});
            if (node.depth >= 2) {
                std::lock_guard lock(shared.mutex);
                ++shared.done;
            }
            shared.changed.notify_all();
        }
        flow.finish();
        part.pages = flow.pageCount();
    }
    catch (...) {
        part.error = std::current_exception();
        std::lock_guard lock(shared.mutex);
        shared.stop = true;
    }
    {
        std::lock_guard lock(shared.mutex);
        // Reached after an error or a stop too, since layOut() loops until every part has counted
        // itself here.
        ++shared.finished;
    }
    shared.changed.notify_all();
}

// Stops the parts' threads and waits for them, also when the calling thread meets an error.
class Threads {
public:
    explicit Threads(Shared& shared) : m_shared(shared) {}
    ~Threads() { stopAndJoin(); }
    // QThreads, not bare threads: the text layout starts timers, which need the thread's event dispatcher.
    void start(std::function<void()> f)
    {
        m_threads.emplace_back(QThread::create(std::move(f)));
        m_threads.back()->start();
    }
    // Runs twice on the normal path, from layOut() and again from the destructor; waiting for a
    // QThread that has finished returns at once. The caller must not hold the mutex.
    void stopAndJoin()
    {
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.stop = m_shared.stop || m_shared.finished < int(m_threads.size());
        }
        m_shared.changed.notify_all();
        for (const std::unique_ptr<QThread>& t : m_threads)
            t->wait();
    }

private:
    Shared& m_shared;
    std::vector<std::unique_ptr<QThread>> m_threads;
};
} // namespace

QList<int> split(const QList<Node>& outline, int parts)
{
    int total = 0;
    for (const Node& n : outline)
        total += n.depth >= 2;
    QList<int> starts{0};
    int done = 0;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        // The next part may start once its share is done: with 10 documents and 3 parts, the
        // second starts at the first category after 3 documents (10 * 1 / 3), the third after 6
        // (10 * 2 / 3). `done > 0` keeps categories without documents from becoming a first part
        // of their own.
        const bool fullEnough = done >= qint64(total) * starts.size() / std::max(parts, 1);
        if (i > 0 && outline[i].depth <= 1 && starts.size() < parts && fullEnough && done > 0)
            starts << int(i);
        done += outline[i].depth >= 2;
    }
    return starts;
}

Output layOut(const QList<Node>& outline, const PdfPage::Geometry& geometry, const QString& title, int threads,
              const FetchBody& fetch, const Progress& progress)
{
    Output out;
    const QList<int> starts = split(outline, std::max(threads, 1));
    // Sized once: the threads keep pointers to the elements, so the vector must not grow later.
    std::vector<Part> parts(starts.size());
    int documents = 0;
    for (qsizetype p = 0; p < starts.size(); ++p) {
        Part& part = parts[p];
        part.first = starts[p];
        part.end = p + 1 < starts.size() ? starts[p + 1] : int(outline.size());
        part.firstDocument = documents;
        for (int i = part.first; i < part.end; ++i)
            part.documents += outline[i].depth >= 2;
        documents += part.documents;
    }

    Shared shared;
    int reported = 0;
    {
        Threads running(shared);
        for (Part& part : parts)
            running.start([&shared, &outline, &geometry, &title, p = &part] {
                layOutPart(*p, shared, outline, geometry, title);
            });

        // Declared after `running`, so that an exception releases the lock before the destructor
        // of `running` takes the mutex.
        std::unique_lock lock(shared.mutex);
        const auto needsFeeding = [&] {
            for (const Part& part : parts)
                if (part.fed < part.documents && part.queue.size() < Queued)
                    return true;
            return false;
        };
        while (shared.finished < int(parts.size())) {
            for (Part& part : parts) {
                while (!shared.stop && part.fed < part.documents && part.queue.size() < Queued) {
                    const int document = part.firstDocument + part.fed;
                    // Unlocked while fetching, so the parts can go on taking bodies; `stop` is
                    // checked again before the next fetch.
                    lock.unlock();
                    PdfParts::Body body = fetch(document);
                    lock.lock();
                    part.queue.push_back(std::move(body));
                    ++part.fed;
                    shared.changed.notify_all();
                }
            }
            if (shared.done != reported && !shared.stop) {
                reported = shared.done;
                lock.unlock();
                const bool goOn = !progress || progress(reported, documents);
                lock.lock();
                if (!goOn) {
                    out.cancelled = shared.stop = true;
                    shared.changed.notify_all();
                }
            }
            // The condition names just what the loop can act on. After a stop only the end of the
            // parts counts; otherwise unfed documents would keep the loop spinning.
            shared.changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return shared.finished == int(parts.size()) || (shared.done != reported && !shared.stop) ||
                       (!shared.stop && needsFeeding());
            });
        }
        lock.unlock();
        running.stopAndJoin();
    }
    // Errors come before the cancel check; if several parts failed, the first in part order is
    // thrown.
    for (const Part& part : parts)
        if (part.error)
            std::rethrow_exception(part.error);
    // The last documents may have been done after the last report.
    if (!out.cancelled && progress && shared.done != reported && !progress(shared.done, documents))
        out.cancelled = true;
    if (out.cancelled)
        return out;

    for (Part& part : parts) {
        for (PdfMarks::Heading h : std::as_const(part.headings)) {
            // Moves pages from the part's count to the whole: after a part of 4 pages, page 1 of
            // the next becomes 5.
            h.contentPage += out.pages;
            out.headings.append(h);
        }
        out.pages += part.pages;
        if (part.pages > 0)
            out.contents.append(std::move(part.content));
    }
    return out;
}

} // namespace PdfParts
