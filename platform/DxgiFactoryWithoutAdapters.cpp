// Keeps JUCE from polling for a vertical blank that Wine cannot report.
//
// JUCE gives every window's monitor a thread that waits for the vertical blank; under
// Wine that wait returns at once, so the thread would wake a thousand times a second,
// each a round trip to the wineserver that every file open of a scan also needs. A
// factory without adapters means no such thread, and RepaintPump hands the repaints on.
#include "platform/RepaintPump.h"

#include <windows.h>
#include <dxgi.h>
#include <atomic>

namespace
{
    // COM objects are destroyed through Release, never through a base pointer.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
    class FactoryWithoutAdapters final : public IDXGIFactory
    {
    public:
        HRESULT STDMETHODCALLTYPE QueryInterface (REFIID riid, void** object) override
        {
            if (object == nullptr)
                return E_POINTER;
            if (riid == __uuidof (IUnknown) || riid == __uuidof (IDXGIObject) || riid == __uuidof (IDXGIFactory))
            {
                *object = this;
                AddRef();
                return S_OK;
            }
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG) ++references; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            const auto left = --references;
            if (left == 0)
                delete this;
            return (ULONG) left;
        }
        HRESULT STDMETHODCALLTYPE SetPrivateData (REFGUID, UINT, const void*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetPrivateDataInterface (REFGUID, const IUnknown*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetPrivateData (REFGUID, UINT*, void*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetParent (REFIID, void** parent) override
        {
            if (parent != nullptr)
                *parent = nullptr;
            return E_NOINTERFACE;
        }
        HRESULT STDMETHODCALLTYPE EnumAdapters (UINT, IDXGIAdapter** adapter) override
        {
            if (adapter != nullptr)
                *adapter = nullptr;
            return DXGI_ERROR_NOT_FOUND;
        }
        HRESULT STDMETHODCALLTYPE MakeWindowAssociation (HWND, UINT) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE GetWindowAssociation (HWND* window) override
        {
            if (window != nullptr)
                *window = nullptr;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE CreateSwapChain (IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter (HMODULE, IDXGIAdapter**) override { return E_NOTIMPL; }

    private:
        std::atomic<long> references { 1 };
    };
    #pragma GCC diagnostic pop
}

// Takes the place of dxgi.dll's export for JUCE's window code, which is linked after
// this file. On Windows the real factory is handed out.
extern "C" HRESULT __stdcall CreateDXGIFactory (REFIID riid, void** factory)
{
    if (factory == nullptr)
        return E_POINTER;
    if (RepaintPump::isRunningUnderWine())
    {
        auto* stand_in = new FactoryWithoutAdapters();
        const auto result = stand_in->QueryInterface (riid, factory);
        stand_in->Release();
        return result;
    }
    using Create = HRESULT (__stdcall*) (REFIID, void**);
    static const auto real = reinterpret_cast<Create> (
        reinterpret_cast<void*> (GetProcAddress (LoadLibraryW (L"dxgi.dll"), "CreateDXGIFactory")));
    return real != nullptr ? real (riid, factory) : E_FAIL;
}
