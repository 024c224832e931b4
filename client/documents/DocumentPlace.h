#pragma once
// Where a new document goes, worked out from the outline node selected when it is created.

#include "workspace/OutlineTree.h"

#include <QString>
#include <optional>

struct DocumentPlace {
    int ParentID = 0; // a category key for level 2, a document key below
    int Level = 0;
    bool underSelected = false; // the new node becomes the selected node's child, else its sibling
};

// A category always takes the new document as a level-2 child. A document takes it as a child when
// newIsSubDocument is on, else as a sibling under the same parent. The project node and no node give
// no place: there is no category to file the document under.
inline std::optional<DocumentPlace> placeNewDocument(const OutlineNode* selected, bool newIsSubDocument)
{
    if (!selected)
        return std::nullopt;
    if (const TProjRec* cat = selected->projRec(); cat && selected->level() == 1)
        return DocumentPlace{cat->CatagoryID, 2, true};
    const TReqRec* doc = selected->reqRec();
    if (!doc || selected->level() < 2)
        return std::nullopt;
    if (newIsSubDocument)
        return DocumentPlace{doc->RequirementID, selected->level() + 1, true};
    return DocumentPlace{doc->ParentID, selected->level(), false};
}

inline const QString NoPlaceForDocumentMessage = QStringLiteral("Select a category or a document first.");
