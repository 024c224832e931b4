// The exporters' overloads for an editor: its document in its sheet.
#include "richview/HtmlWriter.h"
#include "richview/RichEditor.h"
#include "richview/RtfWriter.h"

// The sheet is dereferenced unchecked, so the editor must have one. If `out` is a QFile and the
// options name no image folder, pictures land beside that file.
bool HtmlWriter::write(const RichEditor& editor, QIODevice* out, const Options& options, QString* error)
{
    return write(editor.document(), *editor.styles(), out, options, error);
}

bool RtfWriter::write(const RichEditor& editor, QIODevice* out)
{
    return write(editor.document(), *editor.styles(), out);
}

bool RtfWriter::writeFile(const RichEditor& editor, const QString& path, QString* error)
{
    return writeFile(editor.document(), *editor.styles(), path, error);
}
