// FreeType maps each font file whole and reads the glyphs it draws from that mapping. A read
// fault in a file mapping makes the kernel map the cached pages around it as well (64 KB by
// default), so the hundred-odd glyphs a window draws from a 21 MB Chinese face keep about 6 MB
// of the file resident in the program, of which it needs a few hundred kilobytes.
#pragma once

namespace autoshutdown::ui::qt {

// Unmaps every page of the process's read-only font file mappings. The mappings stay: a page
// read again comes back from the page cache. Nothing happens where none is found.
void ReleaseFontPages();

}  // namespace autoshutdown::ui::qt
