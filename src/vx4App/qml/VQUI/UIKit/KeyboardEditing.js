.pragma library

// Removes the one character (UTF-16 code unit) before `position` from the
// editor and leaves its cursor where that character stood; a selection is
// ignored. The position is taken by the caller before the text changes:
// replacing the text may move the editor's cursor, and with it any binding
// that follows the cursor.
function removeBefore(editor, position) {
    if (position === 0)
        return
    const text = editor.text
    if (text.length === position)
        editor.text = text.substring(0, position - 1)
    else
        editor.text = text.substring(0, position - 1) + text.substring(position)
    editor.cursorPosition = position - 1
}
