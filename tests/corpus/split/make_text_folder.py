#!/usr/bin/env python3
"""Writes the folder the spanning sets were made from: folder/a_first.txt (7,000
bytes), folder/big.txt (1.1 MB), folder/sub/mid.txt (70 KB), two empty files
and empty folders, as text from a small random vocabulary so that the big file
compresses to about three 64 KiB volumes. usage: make_text_folder.py 7 28"""
import random, os, sys, subprocess, shutil
def make(seed, nvocab):
    random.seed(seed)
    vocab=[ ''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2,9))) for _ in range(nvocab)]
    def text(n):
        out=[];size=0
        while size<n:
            w=random.choice(vocab)+(' ' if random.random()<0.9 else '\n'); out.append(w); size+=len(w)
        return ''.join(out)[:n]
    shutil.rmtree('folder',ignore_errors=True)
    os.makedirs('folder/sub/empty_dir',exist_ok=True)
    os.makedirs('folder/other',exist_ok=True)
    open('folder/a_first.txt','w').write(text(7000))
    open('folder/big.txt','w').write(text(1100000))
    open('folder/sub/mid.txt','w').write(text(70000))
    open('folder/empty1.txt','w').close()
    open('folder/sub/empty2.txt','w').close()


make(int(sys.argv[1]), int(sys.argv[2]))
