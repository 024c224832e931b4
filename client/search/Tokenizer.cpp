/*
 * Cuts text into runs of word characters and of CJK characters and folds away case, accents and
 * compatibility forms, so that different spellings compare equal. The resulting pieces keep their
 * place in the text; they are turned into index terms, or written line by line into a token stream
 * that can be read back into pieces. A second path folds a text character by character without
 * cutting it, and maps what is found there back to the source. Both paths share classify() and the
 * CJK folding.
 */
#include "search/Tokenizer.h"

#include <QChar>
#include <algorithm>

namespace Search {
namespace {

bool isMark(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// Code points of a string, with the UTF-16 index each starts at.
template<typename F>
void forEachCodePoint(QStringView s, F f)
{
    for (qsizetype i = 0; i < s.size();) {
        char32_t c = s[i].unicode();
        qsizetype n = 1;
        // An unpaired surrogate is passed on by itself with length 1.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            n = 2;
        }
        f(c, i, n);
        i += n;
    }
}

QString fromCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Cuts a word to the term length without splitting a surrogate pair.
QString cutTerm(QString s)
{
    if (s.size() <= MaxTermLength)
        return s;
    qsizetype n = MaxTermLength;
    // When the last unit kept is the first half of a surrogate pair, the term ends one unit short
    // of the limit.
    if (QChar::isHighSurrogate(s[n - 1].unicode()))
        --n;
    s.truncate(n);
    return s;
}

// A run of word characters, folded. Folding can reveal separators (a compatibility form of a
// fraction, say), so one run may give several words; each keeps the run's place in the text.
void foldWordRun(QStringView run, qsizetype start, QList<Piece>& out)
{
    // Decomposing splits accents off their letters so that they can be dropped: é becomes e. It
    // also turns ½ into 1, a fraction slash and 2, which come out as two words over the same place
    // in the text.
    const QString decomposed = run.toString().normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t c, qsizetype i, qsizetype n) {
        if (!isMark(c))
            bare.append(QStringView(decomposed).mid(i, n));
    });
    QString folded = bare.toCaseFolded();
    // Full folding of the few letters whose simple folding keeps them apart from their spelling out.
    folded.replace(QChar(0x00DF), QLatin1String("ss")).replace(QChar(0x1E9E), QLatin1String("ss"));
    QString word;
    auto flush = [&] {
        if (!word.isEmpty())
            out.append({cutTerm(word), false, start, start + run.size()});
        word.clear();
    };
    forEachCodePoint(folded, [&](char32_t c, qsizetype i, qsizetype n) {
        if (classify(c) == CharClass::Word && !isMark(c))
            word.append(QStringView(folded).mid(i, n));
        else
            flush();
    });
    flush();
}

// The result may be longer than the one character given: ㍍ becomes the four characters メートル.
// Indexes into a folded run are therefore not indexes into the text.
QString foldCjk(char32_t c)
{
    // Some compatibility forms unfold into a space and a mark (the spacing voicing marks): only
    // what belongs in a run stays.
    const QString f = fromCodePoint(c).normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out;
    forEachCodePoint(f, [&](char32_t k, qsizetype i, qsizetype n) {
        if (classify(k) == CharClass::Cjk)
            out += QStringView(f).mid(i, n);
    });
    return out;
}

QList<char32_t> codePoints(const QString& s)
{
    QList<char32_t> out;
    forEachCodePoint(s, [&](char32_t c, qsizetype, qsizetype) { out.append(c); });
    return out;
}

QStringList pairs(const QList<char32_t>& cps)
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < cps.size(); ++i) {
        const char32_t two[2] = {cps[i], cps[i + 1]};
        out << QString::fromUcs4(two, 2);
    }
    return out;
}

} // namespace

CharClass classify(char32_t c)
{
    // Among ASCII characters only letters and digits make words, so foo_bar is two words.
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return CharClass::Word;
        return CharClass::Other;
    }
    // The scripts come ahead of the letter test below, which ideographs and kana would pass too
    // and so be taken for words.
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return CharClass::Cjk;
    default:
        break;
    }
    // Marks the kana and ideographs share with other scripts, used inside their words: the
    // iteration marks, the ideographic zero, the long vowel mark and the voicing marks.
    if ((c >= 0x3005 && c <= 0x3007) || (c >= 0x3031 && c <= 0x3035) || c == 0x30FC || c == 0xFF70 ||
        (c >= 0x3099 && c <= 0x309C) || c == 0xFF9E || c == 0xFF9F)
        return CharClass::Cjk;
    if (QChar::isLetterOrNumber(c) || isMark(c))
        return CharClass::Word;
    return CharClass::Other;
}

QList<Piece> pieces(QStringView text)
{
    QList<Piece> out;
    CharClass runClass = CharClass::Other;
    qsizetype runStart = 0;
    bool ascii = true; // the run so far: plain ASCII folds by lower-casing alone
    QString cjk;       // the folded run so far
    // A run of other characters yields no piece. A piece ends where its run ends in the text, even
    // when its word was cut to the term length.
    auto endRun = [&](qsizetype end) {
        if (runClass == CharClass::Word && ascii) {
            QString word = text.mid(runStart, std::min<qsizetype>(end - runStart, MaxTermLength)).toString();
            for (QChar& ch : word)
                if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
                    ch = QChar(ch.unicode() + ('a' - 'A'));
            out.append({word, false, runStart, end});
        }
        else if (runClass == CharClass::Word) {
            foldWordRun(text.mid(runStart, end - runStart), runStart, out);
        }
        else if (runClass == CharClass::Cjk && !cjk.isEmpty()) {
            out.append({cjk, true, runStart, end});
        }
        cjk.clear();
    };
    forEachCodePoint(text, [&](char32_t c, qsizetype i, qsizetype) {
        CharClass k = classify(c);
        // A combining mark belongs to the run before it.
        if (c >= 0x80 && isMark(c) && runClass != CharClass::Other)
            k = runClass;
        // An e followed by a combining accent is still one run, but the accent clears the ascii
        // flag, which sends the run through the full folding.
        if (k != runClass) {
            endRun(i);
            runClass = k;
            runStart = i;
            ascii = true;
        }
        if (c >= 0x80)
            ascii = false;
        if (k == CharClass::Cjk)
            cjk += foldCjk(c);
    });
    endRun(text.size());
    return out;
}

// A CJK run ABC gives AB, BC and C. With the last character added, each character starts some
// term, and a run of one character has a term at all.
QStringList indexTerms(const Piece& piece)
{
    if (!piece.cjk)
        return {piece.text};
    const QList<char32_t> cps = codePoints(piece.text);
    QStringList out = pairs(cps);
    if (!cps.isEmpty())
        out << fromCodePoint(cps.last());
    return out;
}

// The last character alone is left out, since it is a term only where the indexed run ends: a
// query for AB has to find ABC, which has no term B.
QStringList queryPairs(const Piece& piece)
{
    return piece.cjk ? pairs(codePoints(piece.text)) : QStringList{};
}

QString tokenStream(QStringView text)
{
    return tokenStream(text, {});
}

// "Hi, Bob" and "ok" on two lines give " hi bob ", a line end and " ok ". The spaces on both sides
// of each word let a plain text search find whole words. Lines without pieces vanish, among them
// the empty one inside a CR LF.
QString tokenStream(QStringView text, const std::function<void(const QList<Piece>&)>& eachLine)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype lineStart = 0;
    auto addLine = [&](qsizetype end) {
        const QList<Piece> line = pieces(text.mid(lineStart, end - lineStart));
        if (line.isEmpty())
            return;
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        for (const Piece& p : line) {
            out += QLatin1Char(' ');
            out += p.text;
        }
        out += QLatin1Char(' ');
        // The places in these pieces count from the start of their line, not of the text.
        if (eachLine)
            eachLine(line);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x2028) {
            addLine(i);
            lineStart = i + 1;
        }
    }
    addLine(text.size());
    return out;
}

// Starts and ends are places in the stream, not in the text it was made from, and line ends part
// words just as spaces do.
QList<Piece> streamPieces(QStringView stream)
{
    QList<Piece> out;
    qsizetype start = -1;
    auto flush = [&](qsizetype end) {
        if (start < 0)
            return;
        const QStringView word = stream.mid(start, end - start);
        char32_t first = word[0].unicode();
        if (word.size() > 1 && QChar::isHighSurrogate(first))
            first = QChar::surrogateToUcs4(word[0], word[1]);
        out.append({word.toString(), classify(first) == CharClass::Cjk, start, end});
        start = -1;
    };
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const QChar c = stream[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n'))
            flush(i);
        else if (start < 0)
            start = i;
    }
    flush(stream.size());
    return out;
}

// Unlike pieces(), this keeps spaces and punctuation. Each folded unit carries the bounds of its
// source character: in Maß, folded to mass, both s units have from 2 and to 3.
FoldedText foldText(QStringView text)
{
    FoldedText out;
    out.text.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype i, qsizetype n) {
        QString f;
        if (classify(c) == CharClass::Cjk) {
            f = foldCjk(c);
        }
        else if (isMark(c)) {
            return; // an accent on its own
        }
        else {
            const QString d = fromCodePoint(c).normalized(QString::NormalizationForm_KD);
            forEachCodePoint(d, [&](char32_t k, qsizetype at, qsizetype len) {
                if (!isMark(k))
                    f += QStringView(d).mid(at, len);
            });
            f = f.toCaseFolded();
            f.replace(QChar(0x00DF), QLatin1String("ss")).replace(QChar(0x1E9E), QLatin1String("ss"));
        }
        for (qsizetype k = 0; k < f.size(); ++k) {
            out.from << i;
            out.to << i + n;
        }
        out.text += f;
    });
    return out;
}

QList<QPair<qsizetype, qsizetype>> findFolded(const FoldedText& text, QStringView needle)
{
    QList<QPair<qsizetype, qsizetype>> out;
    const QString folded = foldText(needle).text;
    // A needle of accents alone folds to nothing, and searching for an empty text would match
    // without ever moving on.
    if (folded.isEmpty())
        return out;
    for (qsizetype at = text.text.indexOf(folded); at >= 0; at = text.text.indexOf(folded, at + folded.size())) {
        const qsizetype start = text.from[at], end = text.to[at + folded.size() - 1];
        out.append({start, end - start});
    }
    return out;
}

// Builds the text to look for in a token stream. A leading space pins a word to its beginning and
// a closing one to its end; openEnd drops the latter, so " new yor" also finds " new york ". A CJK
// piece at either end gets no outer space, because it may lie inside a longer run.
QString streamNeedle(const QList<Piece>& phrase, bool openEnd)
{
    QString s;
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        if (i > 0 || !phrase[i].cjk)
            s += QLatin1Char(' ');
        s += phrase[i].text;
    }
    if (!phrase.isEmpty() && !phrase.last().cjk && !openEnd)
        s += QLatin1Char(' ');
    return s;
}

} // namespace Search
