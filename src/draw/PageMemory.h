#pragma once
// Memory for page-sized pictures. A 1920 x 1080 page is 8 MB; taken from malloc it is fresh
// mapped memory whose 2,000 pages each fault on first touch, which on a virtual machine costs
// more than painting a note. These pictures are backed by transparent huge pages instead
// (where the kernel offers them on request), a few faults per page picture.
#include <QImage>

// A picture of this size and 32-bit format, contents undefined. Falls back to an ordinary
// QImage when the memory cannot be mapped. A null image for an empty or absurd size.
QImage NewPageImage(int width, int height, QImage::Format format);
