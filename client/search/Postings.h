#pragma once
// The records of the postings rows (`search_postings`). A row holds, for one term, kind and block of
// 1,024 neighbouring keys, a record for every thing of the block that contains the term: its place
// in the block, how often and whether in its title, and its project (seven bytes). A row per term
// and thing would cost four times the text it indexes.
//
// Word pairs, two words next to each other in a line, have rows of their own in the same table:
// a pair is hashed to one of PairSlots slots, whose rows are named by pairTerm(), and to a second
// hash kept in the record (three bytes: the thing and that hash). A phrase can only stand in things
// that hold the records of all its pairs, so a phrase search checks the text of those alone. A thing
// with more than MaxPairsPerSlot records in one slot keeps a single AnyPair record there instead.
//
// The first byte of every record is the only one with its high bit set, so a record is found again
// by its first bytes (the server takes one out or replaces it without reading the row).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace Search {

enum class Kind { Document = 1, Message = 2, Category = 3, Project = 4 };

// Things per postings row, and the size of one record in it.
inline constexpr int BlockSize = 1024;
inline constexpr int RecordSize = 7;
inline constexpr int RecordKeySize = 2; // the bytes that name the thing; a record is found by them

// One posting: a thing that contains a term.
struct Posting {
    Kind kind = Kind::Document;
    int id = 0;
    int projectID = 0;
    int count = 0;        // occurrences, at most 63
    bool inTitle = false; // in the topic, subject or name
};
// A record's bytes, and the records of a postings row (malformed bytes are skipped).
QByteArray encodeRecord(int id, int weight, int projectID);
void appendRecord(QByteArray& to, int id, int weight, int projectID);
// The first bytes of a thing's record: its place in its block.
QByteArray recordKey(int id);
QList<Posting> decodeRecords(Kind kind, int block, const QByteArray& items);
// The weight byte of a record: the count (capped) and the title flag.
int postingWeight(int count, bool inTitle);

inline constexpr int PairSlots = 4096;
inline constexpr int PairHashes = 2047;    // the second hash is below this
inline constexpr int AnyPair = PairHashes; // stands for every pair of its slot
inline constexpr int MaxPairsPerSlot = 8;
inline constexpr int PairRecordSize = 3;

struct PairKey {
    int slot = 0;
    int hash = 0;
    friend bool operator==(const PairKey& a, const PairKey& b) { return a.slot == b.slot && a.hash == b.hash; }
};
// Where a pair of terms (as the token stream writes them) is kept. The same on every workstation
// and in every version: the index outlives the program that wrote it.
PairKey pairKey(QStringView first, QStringView second);
// The term naming a slot's rows; no word is ever written so.
QString pairTerm(int slot);
bool isPairTerm(QStringView term);
void appendPairRecord(QByteArray& to, int id, int hash);
QByteArray pairRecord(int id, int hash);

struct PairPosting {
    int id = 0;
    int hash = 0;
};
QList<PairPosting> decodePairRecords(int block, const QByteArray& items);

} // namespace Search
