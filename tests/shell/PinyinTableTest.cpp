/*
 * Checks the pinyin input table from two sides: its rows directly, and the lookup that finds a row
 * by its syllable. The syllable list written out here fixes the number and order of rows. The
 * candidate strings are read as two-byte GBK characters, and range, uniqueness and total together
 * show that the level 1 set is covered completely. A few rows are also compared in full, which
 * fixes the order of their characters.
 */
#include "shell/PinyinTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Encoding.h"

namespace {

// The adjacent literals join into one string, so each piece but the last must end in a space.
// Without it "ceng" and "cha" would become one word and the count would no longer match.
const char* const kSyllables =
    "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can cang cao ce ceng "
    "cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang chui chun chuo ci cong cou cu "
    "cuan cui cun cuo da dai dan dang dao de deng di dian diao die ding diu dong dou du duan dui dun duo e en er fa "
    "fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo "
    "ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie jin "
    "jing jiong jiu ju juan jue jun ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la "
    "lai lan lang lao le lei leng li lian liang liao lie lin ling liu long lou lu luan lue lun luo lv ma mai man "
    "mang mao me mei men meng mi mian miao mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian "
    "niang niao nie nin ning niu nong nu nuan nue nuo nv o ou pa pai pan pang pao pei pen peng pi pian piao pie pin "
    "ping po pou pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong "
    "rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shen sheng shi shou shu "
    "shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te teng ti tian tiao "
    "tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang xiao xie xin xing "
    "xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun za zai zan zang zao ze zei "
    "zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi "
    "zong zou zu zuan zui zun zuo";

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(PinyinTableTest, TheSyllablesAreTheListInItsOrder) {
  const std::vector<std::string> expected = Words(kSyllables);
  // Stops the test on a mismatch, since the loop below indexes the expected list up to the table's
  // row count.
  ASSERT_EQ(expected.size(), kPinyinRowCount);
  for (std::size_t i = 0; i < kPinyinRowCount; ++i) EXPECT_EQ(PinyinTable()[i].syllable, expected[i]) << i;
}

TEST(PinyinTableTest, EveryLevelOneCharacterIsInExactlyOneRowOfOneTo54) {
  std::set<std::string> seen;
  std::size_t total = 0;
  for (std::size_t i = 0; i < kPinyinRowCount; ++i) {
    const std::string row = PinyinTable()[i].candidates;
    // Two bytes make one character, so an odd length means half a character; the loop below relies
    // on whole pairs.
    ASSERT_EQ(row.size() % 2, 0u) << PinyinTable()[i].syllable;
    EXPECT_GE(row.size(), 2u) << PinyinTable()[i].syllable;
    EXPECT_LE(row.size(), 108u) << PinyinTable()[i].syllable;
    for (std::size_t at = 0; at < row.size(); at += 2) {
      // Plain char may be signed, and a byte such as 0xB0 would then compare as negative and fail
      // the range check.
      const auto lead = static_cast<unsigned char>(row[at]);
      const auto trail = static_cast<unsigned char>(row[at + 1]);
      // Level 1: rows 0xB0 .. 0xD7, the last of them ending at 0xF9.
      EXPECT_TRUE(lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1 && trail <= (lead == 0xD7 ? 0xF9 : 0xFE))
          << PinyinTable()[i].syllable << " " << at;
      // The set spans all rows, so a repeat within a row fails as well as one in another row.
      EXPECT_TRUE(seen.insert(row.substr(at, 2)).second) << "twice: " << PinyinTable()[i].syllable;
      ++total;
    }
  }
  // Lead bytes 0xB0 to 0xD6 give 39 * 94 = 3666 characters and 0xD7 adds 89, together 3755.
  EXPECT_EQ(total, 3755u);
  EXPECT_EQ(seen.size(), 3755u);
}

TEST(PinyinTableTest, TheGivenRowsAreExact) {
  struct Case {
    const char* syllable;
    const char* utf8;
  };
  const Case cases[] = {{"a", "阿啊"}, {"ang", "肮昂盎"}, {"zun", "尊遵"}, {"zuo", "昨左佐作坐座做"}};
  for (const Case& c : cases) {
    const char* found = PinyinLookup(c.syllable);
    ASSERT_NE(found, nullptr) << c.syllable;
    EXPECT_STREQ(found, GbkFromUtf8(c.utf8).c_str()) << c.syllable;
  }
}

TEST(PinyinTableTest, LookUpIsExactAndCaseSensitive) {
  // The list ends with zu, zuan, zui, zun, zuo, so "zu" is fifth from the end.
  EXPECT_EQ(PinyinLookup("zu"), PinyinTable()[kPinyinRowCount - 5].candidates);
  EXPECT_EQ(PinyinLookup("ZUO"), nullptr);
  EXPECT_EQ(PinyinLookup("zuoo"), nullptr);
  EXPECT_EQ(PinyinLookup(""), nullptr);
  EXPECT_EQ(PinyinLookup(nullptr), nullptr);
}

}  // namespace
