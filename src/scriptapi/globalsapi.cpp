// Script API of the global helper functions: geometry and colour texts, addresses, words.
#include "scriptapi/globalsapi.h"

#include "scriptapi/bindingtable.h"
#include "stdext/cast.h"
#include "stdext/color.h"
#include "stdext/net.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "stdext/string.h"

// Registers free helper functions that scripts call without a table name. Most rows are small
// lambdas over stdext that turn text into a value or a value into text, and the rest deal with
// network addresses and the capitals of words. No row keeps state, so the calls can come in any
// order.
void registerGlobalsApi()
{
    // The fallback differs by type: a bad colour text gives white, while a bad rect, point or size
    // text gives a default-constructed value.
    bindGlobals({
        // Text to geometry never raises: a bad text reports "CAST ERROR: " and gives the default.
        {"torect", [](const std::string& text) { return stdext::cast_or_default<Rect>(text, Rect()); }},
        {"topoint", [](const std::string& text) { return stdext::cast_or_default<Point>(text, Point()); }},
        {"tocolor", [](const std::string& text) { return stdext::cast_or_default<Color>(text, Color::white); }},
        {"tosize", [](const std::string& text) { return stdext::cast_or_default<Size>(text, Size()); }},
        {"recttostring", [](const Rect& rect) { return stdext::cast<std::string>(rect); }},
        {"pointtostring", [](const Point& point) { return stdext::cast<std::string>(point); }},
        {"colortostring", [](const Color& color) { return stdext::cast<std::string>(color); }},
        {"sizetostring", [](const Size& size) { return stdext::cast<std::string>(size); }},
        {"iptostring", [](const uint32_t& ip) { return stdext::ip_to_string(ip); }},
        {"stringtoip", [](const std::string& text) { return stdext::string_to_ip(text); }},
        {"listSubnetAddresses",
         [](const uint32_t& address, const uint8_t& prefix) { return stdext::list_subnet_addresses(address, prefix); }},
        {"ucwords",
         [](const std::string& text) {
             // ucwords changes its argument in place and the parameter is const, so the work is
             // done on a copy that is then returned.
             std::string words = text;
             stdext::ucwords(words);
             return words;
         }},
    });
}
