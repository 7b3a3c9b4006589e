// picture_internal.h - what the files of the bridge to the picture library
// share (raster/picture_*.cpp only).
#pragma once
#include <magick/MagickCore.h>

// The picture library's calls.  The library is loaded when a picture of
// its kinds is first read or written (picture_start), not when the program
// starts: most sessions never call it, and it brings eight more libraries.
struct PictureMagick {
    decltype(&::AcquireExceptionInfo) AcquireExceptionInfo;
    decltype(&::ConstituteImage) ConstituteImage;
    decltype(&::DestroyExceptionInfo) DestroyExceptionInfo;
    decltype(&::ExportImagePixels) ExportImagePixels;
    decltype(&::AcquireImageInfo) AcquireImageInfo;
    decltype(&::BlobToImage) BlobToImage;
    decltype(&::DestroyImage) DestroyImage;
    decltype(&::DestroyImageInfo) DestroyImageInfo;
    decltype(&::DestroyImageList) DestroyImageList;
    decltype(&::MagickCoreGenesis) MagickCoreGenesis;
    decltype(&::PingBlob) PingBlob;
    decltype(&::RemoveFirstImageFromList) RemoveFirstImageFromList;
    decltype(&::SetMagickResourceLimit) SetMagickResourceLimit;
    decltype(&::ImageToBlob) ImageToBlob;
    decltype(&::RelinquishMagickMemory) RelinquishMagickMemory;
    decltype(&::AcquireImage) AcquireImage;
    decltype(&::SetImageExtent) SetImageExtent;
    decltype(&::AcquireImageColormap) AcquireImageColormap;
    decltype(&::QueueAuthenticPixels) QueueAuthenticPixels;
    decltype(&::GetAuthenticIndexQueue) GetAuthenticIndexQueue;
    decltype(&::SyncAuthenticPixels) SyncAuthenticPixels;
    decltype(&::SyncImage) SyncImage;
};
// The calls; only after picture_start() answered true.
const PictureMagick& picture_magick();

// Loads and starts the library once, bounding pictures by its width,
// height and area limits and reading with one thread; true when it runs
// (false, and the pictures of its kinds are not read, when it cannot be
// loaded).
bool picture_start();
// Upper-cases a format name or extension in place.
void picture_upcase(char* s);
