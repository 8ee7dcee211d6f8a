#!/usr/bin/env python3
"""Writes the logs of the scenarios whose postings are the encoder's own output, and the
fuzzer's seed of the encoder's shapes.

    make_encoder_logs.py            (from anywhere; rewrites each scenario's before/ log)

Each log is Shift-JIS text with CR LF line ends in which postings from
tests/data/realish/ (real encoder output, LF line ends there) stand among messages.
Record the scenarios' expected outputs afterwards with record_scenario.sh, and read
them before committing: the ish files must hold exactly the sample's lines.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SAMPLES = os.path.join(ROOT, "tests", "data", "realish")
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
ESC = b"\x1b"


def sample(path):
    with open(os.path.join(SAMPLES, path), "rb") as f:
        return f.read().split(b"\n")[:-1]


def text(*lines):
    return [line.encode("shift_jis") for line in lines]


def message(sender, subject, *body):
    return text("From: " + sender, "Subject: " + subject, "") + text(*body) + [b""]


def write_log(scenario, name, lines):
    folder = os.path.join(FIXTURES, scenario, "before")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


REPLY = message("鈴木 花子", "Re: ファイルを送ります", "> 届きましたか?", "届きました。ありがとう。",
                "NO CARRIER") + text("CONNECT 2400", "ログインしてください。")


def jis8_volumes():
    lines = message("山田 太郎", "DATA8.ZIP を送ります", "四つに分けました。")
    for k in range(1, 5):
        lines += sample("multi-volume-jis8/DATA8.i%02d" % k) + text("", "(続く)", "")
    write_log("encoder-jis8-volumes-then-message", "MAIL.LOG", lines + REPLY)


def count_one_over():
    lines = message("山田 太郎", "EDGE.LZH", "五十行です。") + sample("count-one-over-single/EDGE.ish")
    write_log("encoder-count-one-over-then-message", "MAIL.LOG", lines + REPLY)


def colour_reset_on_next_line():
    # A host that sends the colour reset at the start of the next line, and another colour.
    small = sample("esc-title-single/SMALL.ish")
    title = small[0].replace(ESC + b"[32m", ESC + b"[33m").replace(ESC + b"[m", b"")
    posting = [title, ESC + b"[0m" + small[1]] + small[2:]
    lines = message("山田 太郎", "SMALL.GZ", "色付きです。") + posting
    write_log("encoder-colour-reset-on-next-line", "MAIL.LOG", lines + REPLY)


def titles_without_postings():
    # The new log of an earlier run: each title stayed, before what followed its posting.
    edge = sample("count-one-over-single/EDGE.ish")
    nk = sample("non-kana-single/NK.ish")
    game = b"<<< GAME.LZH for UNIX ( use shift_jis ish ) [ 40 lines ] UNIX Ver2.01a5 >>>"
    lines = message("山田 太郎", "GAME.LZH", "遊んでください。") + [game]
    lines += text("!! Please report bugs !!", "", "=====", "")
    lines += [edge[0]] + text("=================================================", "")
    lines += [nk[0]] + text("> <<< と書いてある行だけでは何も作られません。", "")
    lines += nk + text("", "以上です。")
    lines += [game]
    write_log("encoder-titles-without-postings", "MAIL.LOG", lines)


def fuzz_seed():
    # The encoder's shapes, small enough for a fuzzer's seed.
    small = sample("esc-title-single/SMALL.ish")
    reset = [small[0].replace(ESC + b"[m", b""), ESC + b"[0m" + small[1]] + small[2:]
    lines = text("prose") + sample("multi-volume-jis7-esc-title/TOOLS.i03") + text("chat")
    lines += sample("count-one-over-single/EDGE.ish") + text("From: someone", "NO CARRIER")
    lines += sample("multi-volume-jis8/DATA8.i04") + reset
    lines += sample("long-name-single/report2024.tar.ish")[:10] + text("NO CARRIER")
    lines += [small[0]] + text("!! Please report bugs !!", "=====", "end")
    path = os.path.join(ROOT, "tests", "fuzz", "seeds", "encoder-forms.log")
    with open(path, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


jis8_volumes()
count_one_over()
colour_reset_on_next_line()
titles_without_postings()
fuzz_seed()
