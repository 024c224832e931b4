#pragma once

// Keeps freed heap memory for reuse instead of handing it back to the system at every free. Laying
// out and writing a PDF allocates and frees buffers of a megabyte or more for every page; with
// the C library's defaults each page then faulted its buffers in afresh, which took a third of a
// project export's time. The price is that up to 64 MB freed by the program stays with it until
// it is needed again. Call at start, before any thread starts.
void tuneMemoryAllocator();
