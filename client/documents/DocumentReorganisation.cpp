// Renaming, re-owning, moving and deleting documents.
#include "app/TVellumark.h"

void TVellumark::connectReorganisation() {}
void TVellumark::Edit_RequireMentNameChange() {}
void TVellumark::Combo_OwnerChange() {}
void TVellumark::Tab_DetailsShow() {}
void TVellumark::Delete1Click() {}
void TVellumark::DeleteChildDocuments(int, int) {}

bool TVellumark::ConfirmYesNo(const QString&)
{
    return false;
}
