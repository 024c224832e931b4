#pragma once
// Copies of the database rows that outline nodes, discussion nodes and list lines stand for. Plain
// values: the window's items carry them, and code without a window reads and passes them around.

#include <QString>

// A category of the outline (a `catagories` row).
struct TProjRec {
    int ProjectID = 0;
    int CatagoryID = 0;
    QString CatagoryName;
    QString Description;
};

// A document of the outline (a `requirements` row).
struct TReqRec {
    int ParentID = 0;
    int RequirementID = 0;
    QString RequirementName;
    double Version = 0;
    QString Owner;
    QString Created;
    QString Status;
    QString Priority;
    int Messages = 0;
    int Attachments = 0;
};

// A message of a document's discussion (a `req_messages` row with the user's `msg_state`).
struct TMyRec {
    int msgID = 0;
    int ParentID = 0; // the message replied to; replies only
    QString Name;
    QString Subject;
    QString Created;
    QString msg;
    int state = 1; // 1 unread, 2 read
};

// A line of the unread-messages list.
struct TMyObj {
    int msgID = 0;
    int RequirementID = 0;
};
