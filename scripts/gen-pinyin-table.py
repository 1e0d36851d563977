#!/usr/bin/env python3
"""Writes src/shell/PinyinTableData.inc: the candidate characters of the soft
keyboard's pinyin input, one row per toneless syllable.

A development tool only: its output is committed, the build never runs it.
It needs iconv and the Unihan readings file of Debian's unicode-data package
(/usr/share/unicode/Unihan_Readings.txt.bz2).

Every level-1 character of GB2312 (rows 0xB0..0xD7, 3,755 characters) is
placed exactly once, under a syllable it is read with: its first Mandarin
reading when that is one of the 396 syllables, else another of its readings.
Rows of more than 54 characters give characters with another reading to
smaller rows, and a syllable that no first reading reaches takes a character
that has it as another reading. A few rows are fixed as they stand (FIXED).
Inside a row the characters follow their GB2312 order.
"""
import bz2
import subprocess
import sys
import unicodedata

SYLLABLES = """a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can
cang cao ce ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang chui
chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian diao die ding diu dong
dou du duan dui dun duo e en er fa fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen
geng gong gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua
huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun ka kai kan
kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la lai lan lang lao le lei leng li
lian liang liao lie lin ling liu long lou lu luan lue lun luo lv ma mai man mang mao me mei men meng
mi mian miao mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin
ning niu nong nu nuan nue nuo nv o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po
pou pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong
rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shen sheng shi
shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao
te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia
xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu
yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong
zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo""".split()

# Rows given as they stand.
FIXED = {
    "a": "阿啊",
    "ang": "肮昂盎",
    "zun": "尊遵",
    "zuo": "昨左佐作坐座做",
}
MAX_ROW = 54
READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"


def level1_characters():
    """The level-1 characters in code order, as (gb bytes, character)."""
    codes = []
    for lead in range(0xB0, 0xD8):
        last = 0xF9 if lead == 0xD7 else 0xFE
        codes.extend(bytes([lead, trail]) for trail in range(0xA1, last + 1))
    text = subprocess.run(["iconv", "-f", "GB2312", "-t", "UTF-8"], input=b"".join(codes),
                          capture_output=True, check=True).stdout.decode("utf-8")
    if len(text) != len(codes):
        sys.exit("iconv gave %d characters for %d codes" % (len(text), len(codes)))
    return list(zip(codes, text))


def toneless(reading):
    """A toned reading ("lüè") as the keyboard types it ("lue"; "lv" for lü)."""
    spelled = unicodedata.normalize("NFD", reading.lower()).replace("u\u0308", "v")
    plain = "".join(c for c in spelled if not unicodedata.combining(c))
    return plain[:-2] + "ue" if plain.endswith("ve") else plain


def readings_of():
    """character -> toneless readings, the first Mandarin reading first."""
    fields = {}
    with bz2.open(READINGS, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            fields.setdefault(chr(int(code[2:], 16)), {})[field] = value
    out = {}
    for ch, f in fields.items():
        found = []
        for key in ("kMandarin", "kHanyuPinlu", "kXHC1983", "kHanyuPinyin", "kTGHZ2013"):
            for part in f.get(key, "").replace(",", " ").split():
                word = part.split(":")[-1].split("(")[0]
                if word and not word[0].isdigit():
                    found.append(toneless(word))
        out[ch] = list(dict.fromkeys(found))
    return out


def build():
    chars = level1_characters()
    order = {ch: i for i, (_, ch) in enumerate(chars)}
    gb = dict((ch, code) for code, ch in chars)
    readings = readings_of()
    known = set(SYLLABLES)
    rows = {s: [] for s in SYLLABLES}
    fixed_chars = {ch for row in FIXED.values() for ch in row}
    choices = {}
    for _, ch in chars:
        if ch in fixed_chars:
            continue
        usable = [r for r in readings.get(ch, []) if r in known and r not in FIXED]
        if not usable:
            sys.exit("no usable reading for %s (%s)" % (ch, readings.get(ch)))
        choices[ch] = usable
        rows[usable[0]].append(ch)
    # Syllables without a character take one that can be read with them.
    for s in SYLLABLES:
        if s in FIXED or rows[s]:
            continue
        for ch in sorted(choices, key=order.get):
            home = choices[ch][0]
            if s in choices[ch] and ch in rows[home] and len(rows[home]) > 1:
                rows[home].remove(ch)
                rows[s].append(ch)
                break
        else:
            sys.exit("no character for the syllable " + s)
    # Rows that are too long give characters to rows with room.
    for s in SYLLABLES:
        for ch in sorted(rows[s], key=order.get, reverse=True):
            if len(rows[s]) <= MAX_ROW:
                break
            target = next((r for r in choices[ch] if r != s and len(rows[r]) < MAX_ROW), None)
            if target:
                rows[s].remove(ch)
                rows[target].append(ch)
        if len(rows[s]) > MAX_ROW:
            sys.exit("the row %s keeps %d characters" % (s, len(rows[s])))
    out = []
    for s in SYLLABLES:
        row = list(FIXED[s]) if s in FIXED else sorted(rows[s], key=order.get)
        out.append((s, b"".join(gb[ch] for ch in row), "".join(row)))
    return out


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "src/shell/PinyinTableData.inc"
    with open(target, "w", encoding="utf-8") as f:
        f.write("// Generated by scripts/gen-pinyin-table.py: the syllables of the pinyin\n")
        f.write("// input and their candidate characters (GB2312 bytes). Do not edit.\n")
        for syllable, code, text in build():
            escaped = "".join("\\x%02x" % b for b in code)
            f.write('{"%s", "%s"},  // %s\n' % (syllable, escaped, text))


if __name__ == "__main__":
    main()
