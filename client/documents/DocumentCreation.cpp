// New documents and sub-documents from the outline's context menu and the Create Document window.
#include "app/TVellumark.h"

void TVellumark::connectCreation() {}
void TVellumark::NewReq1Click() {}
void TVellumark::NewSubRequirement1Click() {}
void TVellumark::PopupMenu1Popup() {}

int TVellumark::InsertDocument(const QString&)
{
    return 0;
}

int TVellumark::FindDocumentId(const QString&, int)
{
    return 0;
}

void TVellumark::AddDocumentNode(int) {}
