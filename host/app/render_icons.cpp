// Build step: draws the app's mark at the icon sizes a Linux desktop looks for.
// Usage: elvo-render-icons <mark.svg> <output-folder> <size>...  (writes <size>.png for each size)

#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: elvo-render-icons <mark.svg> <output-folder> <size>...\n", stderr);
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 4096) {
            std::fprintf(stderr, "elvo-render-icons: %s is not a size\n", argv[i]);
            return 2;
        }
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
        const std::string out = std::string(argv[2]) + "/" + std::to_string(size) + ".png";
        if (!pixbuf || !gdk_pixbuf_save(pixbuf, out.c_str(), "png", &error, nullptr)) {
            std::fprintf(stderr, "elvo-render-icons: %s\n", error ? error->message : "failed");
            if (error) g_error_free(error);
            if (pixbuf) g_object_unref(pixbuf);
            return 1;
        }
        g_object_unref(pixbuf);
    }
    return 0;
}
