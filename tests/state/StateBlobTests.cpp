// The guard in front of the framework's XML parser.
#include "presets/StateBlob.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool safe (const std::string& xml)
{
    return StateBlob::markupIsSafe (xml.data(), xml.size());
}

std::string nested (int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<n a=\"1\">";
        close += "</n>";
    }
    return open + close;
}
} // namespace

TEST (StateBlobMarkup, DepthLimitIsExact)
{
    EXPECT_TRUE (safe (nested (StateBlob::kMaxDepth)));
    EXPECT_FALSE (safe (nested (StateBlob::kMaxDepth + 1)));
    // Empty elements do not open a level.
    EXPECT_TRUE (safe (nested (StateBlob::kMaxDepth).insert (9 * StateBlob::kMaxDepth, "<e/><e b=\"2\" />")));
}

TEST (StateBlobMarkup, AcceptsWhatWritersProduce)
{
    const char* accepted[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K19Varn><PARAM id=\"a\" value=\"1\"/></K19Varn>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<K19Varn>\r\n  <EXTRA id=\"a\"\r\n         value=\"b\"/>\r\n</K19Varn>\r\n",
        "<K19Varn a='x \"quoted\" &lt;&gt;&amp;&quot;&apos;&#10;&#x1F600;'/>",
        "<!-- before --><K19Varn><!-- inside --><![CDATA[ <not> & markup ]]>text</K19Varn><!-- after -->",
        "<K19Varn a=\"&gt;\" b=\"/>\"></K19Varn>",
    };
    for (const auto* xml : accepted)
        EXPECT_TRUE (safe (xml)) << xml;
}

TEST (StateBlobMarkup, RefusesWhatTheParserCouldMishandle)
{
    const char* refused[] = {
        "",
        "<!DOCTYPE K19Varn><K19Varn/>",
        "<!DOCTYPE K19Varn [<!ENTITY a \"<n><n>\">]><K19Varn>&a;</K19Varn>",
        "<K19Varn>&a;</K19Varn>",
        "<K19Varn>&amp</K19Varn>",
        "<K19Varn>&#;</K19Varn>",
        "<K19Varn>&#x;</K19Varn>",
        "<K19Varn>&#xZ;</K19Varn>",
        "<K19Varn>&#x",
        "<K19Varn>&#12345678;</K19Varn>",
        "<K19Varn>&#0;</K19Varn>",
        "<K19Varn>&#xDFFF;</K19Varn>",
        "<K19Varn>&#x110000;</K19Varn>",
        // A quote that does not start a value: the parser would stop the tag
        // there and read what follows as markup.
        "<K19Varn \"<n><n><n>\"></K19Varn>",
        "<K19Varn <!-- \" -->></K19Varn>",
        "<K19Varn a=1/>",
        // The tree would allocate the size written before the dot.
        "<K19Varn base64:value=\"2000000000.AAAA\"/>",
        "<K19Varn><PARAM id=\"x\" base64:value=\"-1.A\"/></K19Varn>",
        "<K19Varn a/>",
        "< K19Varn/>",
        "<K19Varn><a></b></K19Varn>",
        "<K19Varn></K19Varn></K19Varn>",
        "<K19Varn/>trailing",
        "<K19Varn/><K19Varn/>",
        "<K19Varn><!-- unterminated </K19Varn>",
        "<K19Varn><![CDATA[ unterminated </K19Varn>",
        "<K19Varn><?pi unterminated </K19Varn>",
        // The parser never gets past a processing instruction followed by text.
        "<K19Varn><?pi?>text</K19Varn>",
        "<K19Varn><a/><?pi?></K19Varn>",
        "<K19Varn><!ELEMENT x></K19Varn>",
        "<K19Varn>",
        "text",
    };
    for (const auto* xml : refused)
        EXPECT_FALSE (safe (xml)) << xml;

    EXPECT_FALSE (StateBlob::markupIsSafe (nullptr, 10));
}
