/*
 * Decodes a PNG held in memory into a Raster through WIC: one process-wide imaging factory, a
 * memory stream, the PNG decoder's first frame, and a converter to 32-bit premultiplied BGRA whose
 * pixels are copied straight into the raster. Any failing step, or a side outside 1 to 16384,
 * yields nullopt.
 */
#include "Win32Window/PngImages.h"

#include <windows.h>
#include <wincodec.h>

#include <climits>

namespace win32 {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface> struct Com {
    Interface *p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    Interface **out() { return &p; }
    Interface *operator->() const { return p; }
};

IWICImagingFactory *factory() {
    // One for the process: creating it loads the codecs, which takes a while.
    static IWICImagingFactory *const made = [] {
        IWICImagingFactory *created = nullptr;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void **>(&created))))
            return static_cast<IWICImagingFactory *>(nullptr);
        return created;
    }();
    return made;
}

}  // namespace

std::optional<Raster> decode_png(std::span<const std::uint8_t> bytes) {
    IWICImagingFactory *wic = factory();
    // A size above UINT_MAX would not fit the DWORD length given to the stream.
    if (!wic || bytes.empty() || bytes.size() > UINT_MAX) return std::nullopt;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    if (FAILED(wic->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE *>(bytes.data()), static_cast<DWORD>(bytes.size()))) ||
        FAILED(wic->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out())) ||
        FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(wic->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 || height > 16384)
        return std::nullopt;
    Raster raster(static_cast<int>(width), static_cast<int>(height));
    // A stride of width*4 packs the rows without padding, matching the raster's contiguous 4-byte
    // pixels.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(raster.pixels.size() * 4),
                                     reinterpret_cast<BYTE *>(raster.pixels.data()))))
        return std::nullopt;
    return raster;
}

}  // namespace win32
