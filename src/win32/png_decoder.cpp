#include "win32/png_decoder.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <vector>

namespace murla::win32 {

PngDecoder::PngDecoder() = default;

PngDecoder::~PngDecoder() = default;

bool PngDecoder::Decode(const void* data, std::size_t size, RgbaImage& image) {
  if (data == nullptr || size == 0 || size > 0x7fffffff) return false;

  // The codec factory is made once; the frames themselves are decoded afresh
  // at every use.
  if (!factory_ && FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IWICImagingFactory, factory_.OutVoid()))) {
    factory_.Reset();
    return false;
  }
  IWICImagingFactory* factory = factory_.Get();

  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out()))) return false;
  if (FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
    return false;

  // Only the PNG codec: a frame of another format is not a frame.
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Out()))) return false;
  if (FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))) return false;

  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Out()))) return false;

  // 32-bit BGRA with straight alpha is the one 8-bit RGBA layout that every
  // WIC version converts to; the channels are put in order below. The
  // converter touches neither gamma nor colour profiles.
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Out()))) return false;
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;

  UINT width = 0, height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 || height > 16384)
    return false;

  const UINT stride = width * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()))) return false;

  for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);  // BGRA -> RGBA

  image.Width = static_cast<std::int32_t>(width);
  image.Height = static_cast<std::int32_t>(height);
  image.Rgba = std::move(pixels);
  return true;
}

}  // namespace murla::win32
